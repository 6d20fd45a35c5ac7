#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/file_impl-posix.h"
#include "platform/file_state.h"

namespace platform {
namespace {

// The notes are the folder's attributes in the namespace that its owner
// may write.
std::string AttributeName(const std::string& name) { return "user." + name; }

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

bool ReadFileState(const File& file, FileState* state) {
  struct stat info = {};
  if (fstat(file.impl_->fd.get(), &info) != 0) return false;
  state->device = static_cast<uint64_t>(info.st_dev);
  state->inode = static_cast<uint64_t>(info.st_ino);
  state->size = static_cast<uint64_t>(info.st_size);
  state->modified_ns = Nanoseconds(info.st_mtim);
  state->changed_ns = Nanoseconds(info.st_ctim);
  return true;
}

bool ReadFolderNote(const std::string& name, std::string* value) {
  char buffer[kMaxFolderNote];
  const ssize_t size = getxattr(".", AttributeName(name).c_str(), buffer, sizeof buffer);
  if (size < 0) return false;
  value->assign(buffer, static_cast<size_t>(size));
  return true;
}

bool WriteFolderNote(const std::string& name, std::string_view value) {
  return setxattr(".", AttributeName(name).c_str(), value.data(), value.size(), 0) == 0;
}

void RemoveFolderNote(const std::string& name) {
  removexattr(".", AttributeName(name).c_str());
}

}  // namespace platform
