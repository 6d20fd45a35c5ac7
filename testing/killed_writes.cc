// Test stand-in for a program killed in the middle of a write, preloaded:
// the first positioned write of more than 64 bytes (an event going into the
// activity log page) writes only its first ZELB_WRITTEN_BEFORE_KILL bytes,
// and then the process is killed, as Linux stops a write to a file part way
// on a fatal signal. Shorter writes go through.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace {

ssize_t Write(int fd, const void* buffer, size_t size, off_t offset) {
  if (size <= 64) return syscall(SYS_pwrite64, fd, buffer, size, offset);
  const char* written = std::getenv("ZELB_WRITTEN_BEFORE_KILL");
  // The tests set a well-formed number.
  const size_t before_kill = written ? std::strtoul(written, nullptr, 10) : 0;
  if (before_kill > 0) syscall(SYS_pwrite64, fd, buffer, before_kill, offset);
  kill(getpid(), SIGKILL);
  return -1;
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
