// Test stand-in for a disk that fills up in the middle of a write,
// preloaded into a program: the first positioned write of more than 64
// bytes writes half of them, and every later one fails with ENOSPC.
// Shorter writes go through.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool cut_once = false;

ssize_t Write(int fd, const void* buffer, size_t size, off_t offset) {
  if (size <= 64) return syscall(SYS_pwrite64, fd, buffer, size, offset);
  if (cut_once) {
    errno = ENOSPC;
    return -1;
  }
  cut_once = true;
  return syscall(SYS_pwrite64, fd, buffer, size / 2, offset);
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
