// The open file behind platform::File on POSIX, for the platform's own
// files only.
#ifndef ZELB_PLATFORM_FILE_IMPL_POSIX_H_
#define ZELB_PLATFORM_FILE_IMPL_POSIX_H_

#include <unistd.h>

#include <utility>

#include "platform/file.h"

namespace platform {

// Owns a file descriptor and closes it.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) close(fd_);
  }
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor; false if closing reported an error (a write
  // that the file system could not complete).
  bool Close() { return close(release()) == 0; }

 private:
  int fd_;
};

// The open file as file_primitives.h takes it.
using NativeFile = ScopedFd;

struct File::Impl {
  explicit Impl(NativeFile opened) : file(std::move(opened)) {}
  NativeFile file;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_IMPL_POSIX_H_
