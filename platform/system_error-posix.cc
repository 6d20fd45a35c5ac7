#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace platform {

Status LastError(std::string operation, std::string path) {
  const int error = errno;
  return Status::Error(std::move(operation), std::move(path), std::strerror(error),
                       error == ENOENT);
}

// O_NOFOLLOW refuses a symlink with ELOOP, O_NONBLOCK a FIFO without reader
// with ENXIO; the layer's own check sets EINVAL for anything not regular.
Status LastOpenError(std::string operation, std::string path) {
  const int error = errno;
  if (error == ELOOP || error == ENXIO || error == EINVAL || error == EISDIR) {
    return Status::Error(std::move(operation), std::move(path), "not a regular file");
  }
  errno = error;
  return LastError(std::move(operation), std::move(path));
}

}  // namespace platform
