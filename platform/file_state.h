// What tells that a file of the working folder is still as a program left
// it: the file's identity, size and times as the system keeps them, and
// short notes kept with the working folder itself (user extended
// attributes), so that writing a note changes no file of the folder.
//
// On Linux a user can set a file's modification time (an editor or
// "touch -r" puts it back) but not its inode change time, which the system
// sets on every change of the file, to the file system's clock: a change
// made within one tick of that clock after the last one may keep it. On
// Windows a user can set every time of a file, its change time too, so
// ReadFileState tells nothing there and no notes are kept.
#ifndef ZELB_PLATFORM_FILE_STATE_H_
#define ZELB_PLATFORM_FILE_STATE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

// An open file's identity, size and times, in nanoseconds.
struct FileState {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // which a user can set
  int64_t changed_ns = 0;   // which only the system sets, on every change
};

// Reads |file|'s state. False on failure, and always on Windows.
bool ReadFileState(const File& file, FileState* state);

// The longest note that ReadFolderNote gives back.
constexpr size_t kMaxFolderNote = 256;

// Reads the working folder's note |name| into |value|. False if the folder
// has none (or a longer one), or its file system keeps no notes.
bool ReadFolderNote(const std::string& name, std::string* value);

// Sets the working folder's note |name| to |value|. False if it cannot,
// always where the file system keeps no notes.
bool WriteFolderNote(const std::string& name, std::string_view value);

// Removes the working folder's note |name|, if it has one.
void RemoveFolderNote(const std::string& name);

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_STATE_H_
