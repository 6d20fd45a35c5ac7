// The names in the working folder.
#ifndef ZELB_PLATFORM_FOLDER_H_
#define ZELB_PLATFORM_FOLDER_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// The names of the entries of the working folder that start with |prefix|,
// in no particular order, without "." and "..". std::nullopt if the folder
// cannot be read to its end (no right to list it, a share that fails), with
// a "list" failure of "." in |status|: an empty list means that no name has
// the prefix. Names are what they are: a
// name may stand for anything, and may be gone by the time it is used.
std::optional<std::vector<std::string>> FolderEntries(const std::string& prefix = "",
                                                      Status* status = nullptr);

// How far the working folder may be trusted with the bank's files.
enum class FolderAccess {
  // Its user's alone.
  kPrivate,
  // Its user's, but others may list it (and see the account numbers).
  kReadableByOthers,
  // Not to be worked in: another user owns it, or someone else may add,
  // remove or replace its files.
  kRefused,
};

// The working folder's access. kRefused, with an "open" failure of "." in
// |status| saying why, where the folder does not belong to the program's
// user (POSIX), where group or others may write it (POSIX, the sticky bit
// notwithstanding, since others' own files would still stand in it), or
// where its access list lets anyone but the user, SYSTEM and the
// Administrators write it (Windows); also where it cannot be looked at.
FolderAccess CheckWorkingFolder(Status* status);

// Checks the working folder at a program's start and tells the operator,
// in one line, a folder that is refused or that others may read. True if
// the program may work in it.
bool TrustWorkingFolder();

}  // namespace platform

#endif  // ZELB_PLATFORM_FOLDER_H_
