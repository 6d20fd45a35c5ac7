// Test stand-ins for a write that fails part way, preloaded into a program:
// the first positioned write of more than 64 bytes to a file other than the
// lock file (an event going into the activity log page) is cut short, and
// the other writes go through. Built twice:
// - short_writes (ZELB_FULL_DISK): a disk that fills up in the middle of the
//   write: it writes half of the bytes, and every later such write fails
//   with ENOSPC;
// - killed_writes: a program killed in the middle of the write, as Linux
//   stops a write to a file part way on a fatal signal: it writes only its
//   first ZELB_WRITTEN_BEFORE_KILL bytes, then the process is killed.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

ssize_t PositionedWrite(int fd, const void* buffer, size_t size, off_t offset) {
  return syscall(SYS_pwrite64, fd, buffer, size, offset);
}

#ifdef ZELB_FULL_DISK
bool cut_once = false;

ssize_t CutWrite(int fd, const void* buffer, size_t size, off_t offset) {
  if (cut_once) {
    errno = ENOSPC;
    return -1;
  }
  cut_once = true;
  return PositionedWrite(fd, buffer, size / 2, offset);
}
#else
ssize_t CutWrite(int fd, const void* buffer, size_t /*size*/, off_t offset) {
  const char* written = std::getenv("ZELB_WRITTEN_BEFORE_KILL");
  // The tests set a well-formed number.
  const size_t before_kill = written ? std::strtoul(written, nullptr, 10) : 0;
  if (before_kill > 0) PositionedWrite(fd, buffer, before_kill, offset);
  kill(getpid(), SIGKILL);
  return -1;
}
#endif

// Whether |fd| is the lock file "zelb.lock", whose note and records are
// written before and after an event.
bool IsLockFile(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, "zelb.lock") == 0;
}

ssize_t Write(int fd, const void* buffer, size_t size, off_t offset) {
  if (size <= 64 || IsLockFile(fd)) return PositionedWrite(fd, buffer, size, offset);
  return CutWrite(fd, buffer, size, offset);
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  return Write(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  return Write(fd, buf, n, offset);
}

}  // extern "C"
