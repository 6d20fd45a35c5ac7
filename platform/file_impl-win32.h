// The open file that the Windows file system gives platform::File, for the
// platform's own files only.
#ifndef ZELB_PLATFORM_FILE_IMPL_WIN32_H_
#define ZELB_PLATFORM_FILE_IMPL_WIN32_H_

#include <windows.h>
// <windows.h> names the ReplaceFile of its API with a macro, which would
// rename the one of file.h.
#undef ReplaceFile

#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/file_system.h"

namespace platform {

// Owns a handle and closes it.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE get() const { return handle_; }
  // CreateFileW fails with INVALID_HANDLE_VALUE, other calls with null.
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  // Closes the handle; false if closing reported an error.
  bool Close() { return CloseHandle(release()) != 0; }

 private:
  HANDLE handle_;
};

// An open handle of the regular file |path|.
class NativeOpenFile final : public OpenFile {
 public:
  NativeOpenFile(ScopedHandle handle, std::string path)
      : handle_(std::move(handle)), path_(std::move(path)) {}

  int64_t Read(char* buffer, size_t size, Status* status) override;
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, Status* status) override;
  Status WriteAt(uint64_t offset, std::string_view bytes) override;
  Status Append(uint64_t size, std::string_view bytes) override;
  // No file is appended to by several programs at once on Windows: the
  // worker's own log is written on POSIX only.
  Status AppendOnce(uint64_t size, std::string_view bytes) override { return Append(size, bytes); }
  int64_t Size(Status* status) override;
  Status Truncate(uint64_t size) override;
  Status Sync() override;
  Status LockByte(uint64_t offset, bool wait) override;
  void UnlockByte(uint64_t offset) override;
  bool ReadState(FileState* state) const override;
  // Read anew: the open does not look at the file's state.
  bool OpenedState(FileState* state) const override { return ReadState(state); }
  Status BearsName() const override;

 private:
  // The Status of |operation| on this file, from the system's last error.
  Status Failed(const char* operation) const;
  ScopedHandle handle_;
  std::string path_;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_IMPL_WIN32_H_
