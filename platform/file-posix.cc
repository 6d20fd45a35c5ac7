#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace platform {
namespace {

mode_t ModeFor(Access access) {
  if (access == Access::kOwnerOnly) return 0600;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t n = write(fd, contents.data(), contents.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    contents.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes |contents| to a new temporary file beside |path|, flushed to disk.
// Returns its name, or "" (and nothing left behind) on failure.
std::string WriteTemporary(const std::string& path, std::string_view contents, Access access) {
  std::string name = path + ".XXXXXX";
  const int fd = mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) return "";
  const bool written = fchmod(fd, ModeFor(access)) == 0 && WriteAll(fd, contents) && fsync(fd) == 0;
  if (close(fd) == 0 && written) return name;
  unlink(name.c_str());
  return "";
}

// Whether the process may write a file of |size| bytes.
bool WithinSizeLimit(uint64_t size) {
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return size <= limit.rlim_cur;
}

// Whether the disk holds |length| more bytes after |offset| of |fd|, which
// keeps its size. A file system that cannot allocate ahead is taken at its
// word.
bool Allocate(int fd, uint64_t offset, uint64_t length) {
#ifdef FALLOC_FL_KEEP_SIZE
  int allocated;
  do {
    allocated = fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                          static_cast<off_t>(length));
  } while (allocated != 0 && errno == EINTR);
  return allocated == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
#else
  (void)fd;
  (void)offset;
  (void)length;
  return true;
#endif
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view contents, Access access) {
  const std::string temporary = WriteTemporary(path, contents, access);
  if (temporary.empty()) return false;
  if (rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

CreateResult CreateNewFile(const std::string& path, std::string_view contents, Access access) {
  const std::string temporary = WriteTemporary(path, contents, access);
  if (temporary.empty()) return CreateResult::kFailed;
  // link() gives the complete file its name only if the name is free.
  const int linked = link(temporary.c_str(), path.c_str());
  const int error = errno;
  unlink(temporary.c_str());
  if (linked == 0) return CreateResult::kCreated;
  return error == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
}

bool TruncateFile(const std::string& path, uint64_t size) {
  return truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

uint64_t TextFileSize(std::string_view text) { return text.size(); }

bool ReserveFileSize(const std::string& path, uint64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info = {};
  bool room = fstat(fd, &info) == 0;
  const auto current = static_cast<uint64_t>(info.st_size);
  if (room && size > current) room = WithinSizeLimit(size) && Allocate(fd, current, size - current);
  close(fd);
  return room;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

std::unique_ptr<LockedFile> LockedFile::Open(const std::string& path) {
  for (;;) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // An open-file-description lock: unlike a classic record lock it is not
    // dropped when another descriptor of the same file is closed.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int locked;
    do {
      locked = fcntl(fd, F_OFD_SETLKW, &lock);
    } while (locked < 0 && errno == EINTR);
    struct stat opened = {};
    struct stat current = {};
    if (locked == 0 && fstat(fd, &opened) == 0 && stat(path.c_str(), &current) == 0 &&
        opened.st_dev == current.st_dev && opened.st_ino == current.st_ino) {
      return std::unique_ptr<LockedFile>(new LockedFile(fd));
    }
    close(fd);
    // The file was replaced while we waited: lock the new one.
    if (locked != 0) return nullptr;
  }
}

LockedFile::~LockedFile() { close(static_cast<int>(handle_)); }

bool LockedFile::ReadAll(std::string* contents) {
  contents->clear();
  char buffer[4096];
  for (off_t offset = 0;;) {
    const ssize_t n = pread(static_cast<int>(handle_), buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    contents->append(buffer, static_cast<size_t>(n));
    offset += n;
  }
}

FolderLock::FolderLock() : handle_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (handle_ < 0) return;
  while (flock(static_cast<int>(handle_), LOCK_EX) != 0 && errno == EINTR) {
  }
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

}  // namespace platform
