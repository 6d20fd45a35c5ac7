#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "platform/file_impl-posix.h"
#include "platform/system_env.h"
#include "platform/system_error.h"

namespace platform {

namespace {

// The folder's entries are read with getdents64 on a descriptor of its own
// rather than through opendir, which looks at the folder once more (an
// fstat) to size its buffer: one round trip fewer on a shared folder. The
// buffer holds a few hundred names, so a small folder is read in one call
// and the empty read that tells its end.
constexpr size_t kEntriesBuffer = size_t{32} * 1024;

// Adds to |names| the names in |bytes|, the entries that one getdents64
// gave, that begin with |prefix|, "." and ".." left out.
void AddNames(const char* bytes, ssize_t size, const std::string& prefix,
              std::vector<std::string>* names) {
  for (ssize_t at = 0; at < size;) {
    const auto* entry = reinterpret_cast<const struct dirent64*>(bytes + at);
    at += entry->d_reclen;
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !name.starts_with(prefix)) continue;
    names->emplace_back(name);
  }
}

}  // namespace

std::optional<std::vector<std::string>> SystemFileSystem::FolderEntries(const std::string& prefix,
                                                                        Status* status) {
  const ScopedFd folder(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) {
    SetStatus(status, LastError("list", "."));
    return std::nullopt;
  }
  std::vector<std::string> names;
  alignas(struct dirent64) char bytes[kEntriesBuffer];
  for (;;) {
    const ssize_t size = getdents64(folder.get(), bytes, sizeof bytes);
    if (size == 0) return names;
    if (size < 0) break;
    AddNames(bytes, size, prefix, &names);
  }
  SetStatus(status, LastError("list", "."));
  return std::nullopt;
}

// The folder as the program works in it: "." (a symlink to it is
// followed, as the data folder may be one).
FolderAccess SystemFileSystem::CheckWorkingFolder(Status* status) {
  struct stat info = {};
  if (stat(".", &info) != 0) {
    SetStatus(status, LastError("open", "."));
    return FolderAccess::kRefused;
  }
  if (info.st_uid != geteuid()) {
    SetStatus(status, Status::Error("open", ".", "owned by another user"));
    return FolderAccess::kRefused;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    SetStatus(status, Status::Error("open", ".", "writable by group or others"));
    return FolderAccess::kRefused;
  }
  return (info.st_mode & (S_IRGRP | S_IROTH)) != 0 ? FolderAccess::kReadableByOthers
                                                   : FolderAccess::kPrivate;
}

}  // namespace platform
