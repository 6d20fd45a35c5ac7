// Test stand-in for a disk without hard links (FAT, exFAT), preloaded into a
// program: link, linkat and renameat2 fail as such disks make them fail, so
// that the program must open accounts by a plain rename.
#include <cerrno>

extern "C" {

int link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

int renameat2(int, const char*, int, const char*, unsigned int) {
  errno = EINVAL;
  return -1;
}

}  // extern "C"
