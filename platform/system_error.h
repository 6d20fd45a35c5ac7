// The Status of a failed call of the system, for the platform's own files.
// No file outside platform/ includes this one.
#ifndef ZELB_PLATFORM_SYSTEM_ERROR_H_
#define ZELB_PLATFORM_SYSTEM_ERROR_H_

#include <string>
#include <utility>

#include "platform/status.h"

namespace platform {

// |operation| on |path| failed with the system's last error (errno on
// POSIX, GetLastError() on Windows), read before anything else changes it:
// its text, and missing for a name that nothing has.
Status LastError(std::string operation, std::string path);

// The same for an open, where the platform's own refusal of a name that is
// not a regular file (a symlink, FIFO, directory, device) reads "not a
// regular file".
Status LastOpenError(std::string operation, std::string path);

// The cause of a file that holds more than a read or a write allows.
inline Status TooLarge(std::string operation, std::string path) {
  return Status::Error(std::move(operation), std::move(path), "larger than allowed");
}

// |failed|'s cause, told of |operation| on |path|: a step's failure as the
// operation the caller asked for ("replace" for the temporary's write).
inline Status Retold(std::string operation, std::string path, const Status& failed) {
  if (failed.ok()) return failed;
  return Status::Error(std::move(operation), std::move(path), failed.cause(), failed.missing());
}

}  // namespace platform

#endif  // ZELB_PLATFORM_SYSTEM_ERROR_H_
