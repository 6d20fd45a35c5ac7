// Test stand-in for a file system without user extended attributes,
// preloaded into a program: every attribute call fails as such a file
// system makes it fail.
#include <sys/types.h>

#include <cerrno>

extern "C" {

ssize_t getxattr(const char*, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}

int setxattr(const char*, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}

int removexattr(const char*, const char*) {
  errno = ENOTSUP;
  return -1;
}

}  // extern "C"
