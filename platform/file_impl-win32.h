// The open file behind platform::File on Windows, for the platform's own
// files only.
#ifndef ZELB_PLATFORM_FILE_IMPL_WIN32_H_
#define ZELB_PLATFORM_FILE_IMPL_WIN32_H_

#include <windows.h>
// <windows.h> names the ReplaceFile of its API with a macro, which would
// rename the one of file.h.
#undef ReplaceFile

#include <utility>

#include "platform/file.h"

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

// The open file as file_primitives.h takes it.
using NativeFile = ScopedHandle;

struct File::Impl {
  explicit Impl(NativeFile opened) : file(std::move(opened)) {}
  NativeFile file;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_IMPL_WIN32_H_
