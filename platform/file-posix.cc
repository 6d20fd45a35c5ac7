#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file.h"
#include "platform/file_impl-posix.h"
#include "platform/operator_log.h"
#include "platform/system_env.h"
#include "platform/system_error.h"

namespace platform {

const LineEnd kTextLineEnd = LineEnd::kLf;

namespace {

// A write past the process's file-size limit then fails with EFBIG instead
// of killing the process with SIGXFSZ.
void IgnoreFileSizeSignal() {
  static const bool ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

mode_t ModeFor(Access access) { return access == Access::kOwnerOnly ? 0600 : 0644; }

// Why a regular file that another user could have written is not to be
// believed, or nullptr: it must belong to the program's user and be
// writable by nobody else, whoever put it in the folder.
const char* Distrusted(const struct stat& info) {
  if (info.st_uid != geteuid()) return "owned by another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by group or others";
  return nullptr;
}

// Opens |path| with |flags|, never following a symlink and never blocking
// on a FIFO, and keeps it only if it is a regular file of the program's
// user that nobody else may write, whose state the open's look leaves in
// |opened| if given. An "open" failure of |path| in |failed| if not.
ScopedFd OpenRegular(const std::string& path, int flags, mode_t mode, struct stat* opened,
                     Status* failed) {
  ScopedFd fd(open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  struct stat own = {};
  struct stat& info = opened ? *opened : own;
  if (fd.valid() && fstat(fd.get(), &info) != 0) fd = ScopedFd();
  if (!fd.valid()) {
    *failed = LastOpenError("open", path);
    return fd;
  }
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    *failed = LastOpenError("open", path);
    return ScopedFd();
  }
  if (const char* cause = Distrusted(info)) {
    errno = EACCES;
    *failed = Status::Error("open", path, cause);
    return ScopedFd();
  }
  return fd;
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

// Writes |contents| at |offset| of |fd|; one call unless the system takes
// part of it.
bool WriteAllAt(int fd, uint64_t offset, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t n = pwrite(fd, contents.data(), contents.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    contents.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Reads |fd|, the file |path|, from its start into |contents|, at most
// |max_size| bytes. A "read" failure on a read error or when the file
// holds more.
Status ReadAllAt(int fd, const std::string& path, uint64_t max_size, std::string* contents) {
  contents->clear();
  char buffer[4096];
  for (off_t offset = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError("read", path);
    if (n == 0) return Status();
    contents->append(buffer, static_cast<size_t>(n));
    if (contents->size() > max_size) return TooLarge("read", path);
    offset += n;
  }
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Flushes the folder entries of |path|'s folder to disk, after the rename or
// removal of |path| that they hold. A file system that cannot flush a folder
// (EINVAL, EROFS) has nothing more to do. Where the flush fails the change
// stands all the same, and is reported as made: the operator is told that
// it may not survive a power loss.
void SyncFolderOf(const std::string& path) {
  const ScopedFd folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() || fsync(folder.get()) == 0 || errno == EINVAL || errno == EROFS) return;
  Report(LastError("flush", path));
}

// An open-file-description lock on the byte at |offset|: unlike a classic
// record lock it belongs to this open file alone, so that closing another
// descriptor of the same file drops nothing, and two locks of one process
// exclude each other.
bool LockByteOf(int fd, uint64_t offset, int command, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = 1;
  int locked;
  do {
    locked = fcntl(fd, command, &lock);
  } while (locked < 0 && errno == EINTR);
  return locked == 0;
}

Entry EntryAt(const std::string& path) {
  struct stat info = {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Entry::kMissing : Entry::kOther;
  return S_ISREG(info.st_mode) ? Entry::kRegularFile : Entry::kOther;
}

bool FileSystemLacksLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL ||
         error == EXDEV || error == EMLINK;
}

bool FileSystemLacksNoReplace(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Renames |from| to |to| only if the name is free. RENAME_NOREPLACE does that in one step,
// and so does a hard link followed by the removal of the old name; a disk that has neither
// relies on the lock that every writer of the name holds.
CreateResult GiveNewName(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return CreateResult::kCreated;
  }
  if (errno == EEXIST) return CreateResult::kExists;
  if (!FileSystemLacksNoReplace(errno)) return CreateResult::kFailed;
  if (link(from.c_str(), to.c_str()) == 0) {
    if (unlink(from.c_str()) == 0) return CreateResult::kCreated;
    // The file keeps its old name only, rather than two.
    const int error = errno;
    unlink(to.c_str());
    errno = error;
    return CreateResult::kFailed;
  }
  if (errno == EEXIST) return CreateResult::kExists;
  if (!FileSystemLacksLinks(errno)) return CreateResult::kFailed;
  if (EntryAt(to) != Entry::kMissing) return CreateResult::kExists;
  return rename(from.c_str(), to.c_str()) == 0 ? CreateResult::kCreated : CreateResult::kFailed;
}

// The open flags of |mode|. kUpdate has no O_APPEND: with it Linux would
// append every positioned write.
int FlagsFor(File::Mode mode) {
  switch (mode) {
    case File::Mode::kRead: return O_RDONLY;
    case File::Mode::kAppend: return O_WRONLY | O_APPEND | O_CREAT;
    case File::Mode::kUpdate:
    case File::Mode::kReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

// Opens the existing |path| for reading and writing, or creates it with
// exactly the mode of |access|.
// The existing file first: it is there almost every time, and each call
// may cross a network to the folder's server.
ScopedFd OpenOrCreate(const std::string& path, Access access, struct stat* opened, Status* failed) {
  ScopedFd fd = OpenRegular(path, O_RDWR, 0, opened, failed);
  if (fd.valid() || errno != ENOENT) return fd;
  fd = OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, ModeFor(access), opened, failed);
  if (fd.valid()) {
    if (fchmod(fd.get(), ModeFor(access)) == 0) return fd;
    *failed = LastOpenError("open", path);
    return ScopedFd();
  }
  // Made by another program a moment before.
  return errno == EEXIST ? OpenRegular(path, O_RDWR, 0, opened, failed) : ScopedFd();
}

}  // namespace

Entry SystemFileSystem::LookUp(const std::string& path) { return EntryAt(path); }

ReadResult SystemFileSystem::ReadFile(const std::string& path, uint64_t max_size,
                                      std::string* contents,
                                      bool /*text: "\n" is this platform's line end*/,
                                      Status* status) {
  contents->clear();
  Status failed;
  const ScopedFd fd = OpenRegular(path, O_RDONLY, 0, nullptr, &failed);
  if (!fd.valid()) {
    SetStatus(status, failed);
    return failed.missing() ? ReadResult::kMissing : ReadResult::kUnreadable;
  }
  Status read = ReadAllAt(fd.get(), path, max_size, contents);
  if (read) return ReadResult::kRead;
  SetStatus(status, std::move(read));
  return ReadResult::kUnreadable;
}

std::unique_ptr<OpenFile> SystemFileSystem::Open(const std::string& path, File::Mode mode,
                                                 Access access, Status* status) {
  struct stat opened = {};
  Status failed;
  ScopedFd fd = mode == File::Mode::kReadWrite
                    ? OpenOrCreate(path, access, &opened, &failed)
                    : OpenRegular(path, FlagsFor(mode), ModeFor(access), &opened, &failed);
  if (!fd.valid()) {
    SetStatus(status, std::move(failed));
    return nullptr;
  }
  return std::make_unique<NativeOpenFile>(std::move(fd), path, opened);
}

Status NativeOpenFile::Failed(const char* operation) const { return LastError(operation, path_); }

// The descriptor stands at the end: a file that File::Append writes is opened with O_APPEND.
Status NativeOpenFile::Append(uint64_t /*size*/, std::string_view bytes) {
  IgnoreFileSizeSignal();
  return WriteAll(fd_.get(), bytes) ? Status() : Failed("write");
}

// One write at the O_APPEND end; a short one is not carried on, since
// another program's line may follow it at once.
Status NativeOpenFile::AppendOnce(uint64_t /*size*/, std::string_view bytes) {
  IgnoreFileSizeSignal();
  for (;;) {
    const ssize_t n = write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("write");
    if (static_cast<size_t>(n) == bytes.size()) return Status();
    return Status::Error("write", path_, "written in part");
  }
}

// Created with O_EXCL and no symlink followed, after a file or symlink left at the name is
// removed; "\n" is this platform's line end, so |text| changes nothing.
Status SystemFileSystem::WriteTemporary(const std::string& path, std::string_view contents,
                                        Access access, bool /*text*/) {
  IgnoreFileSizeSignal();
  const std::string temporary = TemporaryName(path);
  unlink(temporary.c_str());
  ScopedFd fd(
      open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ModeFor(access)));
  if (!fd.valid()) return LastOpenError("create", temporary);
  Status written;
  if (fchmod(fd.get(), ModeFor(access)) != 0) {
    written = LastError("create", temporary);
  } else if (!WriteAll(fd.get(), contents)) {
    written = LastError("write", temporary);
  } else if (fsync(fd.get()) != 0 || !fd.Close()) {
    written = LastError("flush", temporary);
  } else {
    return Status();
  }
  unlink(temporary.c_str());
  return written;
}

void SystemFileSystem::RemoveTemporary(const std::string& path) {
  unlink(TemporaryName(path).c_str());
}

int64_t NativeOpenFile::Read(char* buffer, size_t size, Status* status) {
  for (;;) {
    const ssize_t n = read(fd_.get(), buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    SetStatus(status, Failed("read"));
    return -1;
  }
}

int64_t NativeOpenFile::ReadAt(uint64_t offset, char* buffer, size_t size, Status* status) {
  for (;;) {
    const ssize_t n = pread(fd_.get(), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    SetStatus(status, Failed("read"));
    return -1;
  }
}

Status NativeOpenFile::WriteAt(uint64_t offset, std::string_view bytes) {
  IgnoreFileSizeSignal();
  if (WriteAllAt(fd_.get(), offset, bytes)) return Status();
  return Failed("write");
}

int64_t NativeOpenFile::Size(Status* status) {
  struct stat info = {};
  if (fstat(fd_.get(), &info) == 0) return info.st_size;
  SetStatus(status, Failed("read"));
  return -1;
}

Status NativeOpenFile::Truncate(uint64_t size) {
  if (ftruncate(fd_.get(), static_cast<off_t>(size)) == 0) return Status();
  return Failed("write");
}

Status NativeOpenFile::Sync() { return fsync(fd_.get()) == 0 ? Status() : Failed("flush"); }

Status NativeOpenFile::LockByte(uint64_t offset, bool wait) {
  if (LockByteOf(fd_.get(), offset, wait ? F_OFD_SETLKW : F_OFD_SETLK, F_WRLCK)) return Status();
  return Failed("lock");
}

// Closing the descriptor, which follows at once, releases an OFD lock: one
// call fewer, and each may cross a network to the folder's server.
void NativeOpenFile::UnlockByte(uint64_t /*offset*/) {}

Status SystemFileSystem::CreateEmptyFile(const std::string& path, Access access) {
  ScopedFd fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ModeFor(access)));
  if (!fd.valid()) return LastOpenError("create", path);
  if (fchmod(fd.get(), ModeFor(access)) != 0 || !fd.Close()) return LastError("create", path);
  return Status();
}

Status SystemFileSystem::RenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? Status() : LastError("rename", from);
}

CreateResult SystemFileSystem::RenameIfFree(const std::string& from, const std::string& to,
                                            Status* status) {
  const CreateResult result = GiveNewName(from, to);
  if (result == CreateResult::kFailed) SetStatus(status, LastError("rename", from));
  if (result == CreateResult::kCreated) SyncFolderOf(to);
  return result;
}

Status SystemFileSystem::RenameOverDurably(const std::string& from, const std::string& to) {
  Status renamed = RenameFile(from, to);
  if (renamed) SyncFolderOf(to);
  return renamed;
}

Status SystemFileSystem::RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return errno == ENOENT ? Status() : LastError("remove", path);
  SyncFolderOf(path);
  return Status();
}

}  // namespace platform
