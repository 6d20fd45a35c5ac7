// What tells that a file of the working folder is still as a program left
// it: the file's identity, size and times as the file system keeps them,
// the same on every machine that shares the folder and on both platforms.
//
// On Linux a user can set a file's modification time (an editor or
// "touch -r" puts it back) but not its inode change time, which the system
// sets on every change of the file, to the file system's clock: a change
// made within one tick of that clock after the last one may keep it. On
// Windows a user can set every time of a file, its change time too, so
// there an edit that puts the times back passes unseen.
#ifndef ZELB_PLATFORM_FILE_STATE_H_
#define ZELB_PLATFORM_FILE_STATE_H_

#include <cstdint>

#include "platform/file.h"

namespace platform {

// An open file's identity, size and times. The times count 100-nanosecond
// ticks since 1970, the finest unit that both platforms tell; a file's
// number is the one its file system gives it on every client (not the
// device, which differs between two mounts of one share).
struct FileState {
  uint64_t number = 0;
  uint64_t size = 0;
  int64_t modified = 0;  // which a user can set
  int64_t changed = 0;   // which only the system sets, on every change (Linux)
  // The names the file has: more than one where another name was linked to
  // it, whose writes then reach this file too.
  uint64_t links = 1;
};

// Reads |file|'s state. False on failure.
bool ReadFileState(const File& file, FileState* state);
// |file|'s state as its open saw it, which costs no call where the open
// looked (POSIX) and is read anew elsewhere: for a file that nobody else
// changes since, such as the page under the folder lock. False on failure.
bool ReadOpenedFileState(const File& file, FileState* state);

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_STATE_H_
