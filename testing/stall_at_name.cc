// Test stand-in for a program that stops for a while at a chosen moment,
// preloaded into it: the first stat, lstat or fstatat of a path whose last
// part is ZELB_STALL_NAME ("12345.zb.new", looked up just before that file
// is made) waits ZELB_STALL_MS milliseconds first. For programs that strace
// cannot hold at one call, such as a Windows program under Wine.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> stalled{false};

// Waits once, at the first path that ends in ZELB_STALL_NAME.
void StallAt(const char* path) {
  const char* name = std::getenv("ZELB_STALL_NAME");
  const char* ms = std::getenv("ZELB_STALL_MS");
  if (name == nullptr || ms == nullptr || path == nullptr) return;
  const size_t length = std::strlen(path);
  const size_t name_length = std::strlen(name);
  if (length < name_length || std::strcmp(path + length - name_length, name) != 0) return;
  if (length > name_length && path[length - name_length - 1] != '/') return;
  if (stalled.exchange(true)) return;
  usleep(static_cast<useconds_t>(std::strtoul(ms, nullptr, 10)) * 1000);
}

// On x86_64 the system's stat record is the C library's, in both its names.
int StatAt(int folder, const char* path, void* info, int flags) {
  StallAt(path);
  return static_cast<int>(syscall(SYS_newfstatat, folder, path, info, flags));
}

}  // namespace

extern "C" {

// Named as the C library declares them.
int stat(const char* file, struct stat* buf) { return StatAt(AT_FDCWD, file, buf, 0); }
int stat64(const char* file, struct stat64* buf) { return StatAt(AT_FDCWD, file, buf, 0); }
int lstat(const char* file, struct stat* buf) {
  return StatAt(AT_FDCWD, file, buf, AT_SYMLINK_NOFOLLOW);
}
int lstat64(const char* file, struct stat64* buf) {
  return StatAt(AT_FDCWD, file, buf, AT_SYMLINK_NOFOLLOW);
}
int fstatat(int fd, const char* file, struct stat* buf, int flag) {
  return StatAt(fd, file, buf, flag);
}
int fstatat64(int fd, const char* file, struct stat64* buf, int flag) {
  return StatAt(fd, file, buf, flag);
}

}  // extern "C"
