#include <sys/stat.h>

#include "platform/file_impl-posix.h"
#include "platform/file_state.h"

namespace platform {
namespace {

// Less than 100 ns is cut off: 1 s and 250 ns give 10000002.
int64_t Ticks(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100;
}

// |state| told from |info|.
void FillState(const struct stat& info, FileState* state) {
  state->number = static_cast<uint64_t>(info.st_ino);
  state->size = static_cast<uint64_t>(info.st_size);
  state->modified = Ticks(info.st_mtim);
  state->changed = Ticks(info.st_ctim);
  state->links = static_cast<uint64_t>(info.st_nlink);
}

}  // namespace

bool NativeOpenFile::ReadState(FileState* state) const {
  struct stat info = {};
  if (fstat(fd_.get(), &info) != 0) return false;
  FillState(info, state);
  return true;
}

bool NativeOpenFile::OpenedState(FileState* state) const {
  FillState(opened_, state);
  return true;
}

// The open file's identity is the one its open saw, so that the name alone
// is looked at: a name that stands for that file proves it not removed.
Status NativeOpenFile::BearsName() const {
  struct stat named = {};
  if (lstat(path_.c_str(), &named) == 0 && named.st_dev == opened_.st_dev &&
      named.st_ino == opened_.st_ino) {
    return Status();
  }
  return Status::Error("lock", path_, path_ + " was removed or replaced");
}

}  // namespace platform
