// Test stand-in for the settlement worker, installed as "slowpay" beside a
// copy of teller. Records how it was started in "worker-<pid>.txt" in its
// working folder, complete or not at all:
//   args <count>
//   arg <argument>          one line per argument
//   input <line>            one line per line on its standard input
//   sid <session id>        POSIX only
//   fd <number> <target>    one line per open descriptor, POSIX only
// With ZELB_WORKER_WAIT set, it first sleeps that many seconds (POSIX).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::string SessionAndDescriptors() { return ""; }
int ProcessId() { return _getpid(); }
#else
std::string SessionAndDescriptors() {
  std::string record = "sid " + std::to_string(getsid(0)) + "\n";
  DIR* fds = opendir("/proc/self/fd");
  for (struct dirent* entry = fds ? readdir(fds) : nullptr; entry; entry = readdir(fds)) {
    const std::string name = entry->d_name;
    // Descriptor names are decimal numbers.
    if (name == "." || name == ".." || std::atoi(name.c_str()) == dirfd(fds))
      continue;  // NOLINT(cert-err34-c)
    char target[4096] = {};
    const ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
    record += "fd " + name + " " + std::string(target, length > 0 ? length : 0) + "\n";
  }
  if (fds) closedir(fds);
  return record;
}
int ProcessId() { return getpid(); }
#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // The tests set well-formed numbers.
  if (const char* wait = std::getenv("ZELB_WORKER_WAIT"))
    sleep(std::atoi(wait));  // NOLINT(cert-err34-c)
#endif
  std::string record = "args " + std::to_string(argc - 1) + "\n";
  for (int i = 1; i < argc; ++i) record += std::string("arg ") + argv[i] + "\n";
  // The descriptors first: reading the input to its end changes none.
  const std::string descriptors = SessionAndDescriptors();
  for (std::string line; std::getline(std::cin, line);) record += "input " + line + "\n";
  record += descriptors;
  const std::string name = "worker-" + std::to_string(ProcessId()) + ".txt";
  std::ofstream(name + ".tmp", std::ios::binary) << record;
  // A failed rename leaves no record, which the tests report.
  std::rename((name + ".tmp").c_str(), name.c_str());  // NOLINT(cert-err33-c)
  return 0;
}
