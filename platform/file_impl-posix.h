// The open file that the POSIX file system gives platform::File, for the
// platform's own files only.
#ifndef ZELB_PLATFORM_FILE_IMPL_POSIX_H_
#define ZELB_PLATFORM_FILE_IMPL_POSIX_H_

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/file_system.h"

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

// An open descriptor of the regular file |path|, whose state at the open
// was |opened|.
class NativeOpenFile final : public OpenFile {
 public:
  NativeOpenFile(ScopedFd fd, std::string path, const struct stat& opened)
      : fd_(std::move(fd)), path_(std::move(path)), opened_(opened) {}

  int64_t Read(char* buffer, size_t size, Status* status) override;
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, Status* status) override;
  Status WriteAt(uint64_t offset, std::string_view bytes) override;
  Status Append(uint64_t size, std::string_view bytes) override;
  Status AppendOnce(uint64_t size, std::string_view bytes) override;
  int64_t Size(Status* status) override;
  Status Truncate(uint64_t size) override;
  Status Sync() override;
  Status LockByte(uint64_t offset, bool wait) override;
  void UnlockByte(uint64_t offset) override;
  bool ReadState(FileState* state) const override;
  bool OpenedState(FileState* state) const override;
  Status BearsName() const override;

 private:
  // The Status of |operation| on this file, from the system's last error.
  Status Failed(const char* operation) const;
  ScopedFd fd_;
  std::string path_;
  // What the open's look saw: the file's identity, which never changes
  // while it is open, and its state at that moment.
  struct stat opened_;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_IMPL_POSIX_H_
