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

}  // namespace platform

#endif  // ZELB_PLATFORM_FOLDER_H_
