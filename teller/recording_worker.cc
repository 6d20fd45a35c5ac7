// Test stand-in for the settlement worker, installed as "slowpay" beside a
// copy of teller. Records how it was started in "worker-<pid>.txt" in its
// working folder, complete or not at all:
//   args <count>
//   arg <argument>          one line per argument
//   sid <session id>
//   fd <number> <target>    one line per open descriptor
// With ZELB_WORKER_WAIT set, it first sleeps that many seconds.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  // The tests set well-formed numbers.
  if (const char* wait = std::getenv("ZELB_WORKER_WAIT")) sleep(std::atoi(wait));  // NOLINT(cert-err34-c)
  std::string record = "args " + std::to_string(argc - 1) + "\n";
  for (int i = 1; i < argc; ++i) record += std::string("arg ") + argv[i] + "\n";
  record += "sid " + std::to_string(getsid(0)) + "\n";
  DIR* fds = opendir("/proc/self/fd");
  for (struct dirent* entry = fds ? readdir(fds) : nullptr; entry; entry = readdir(fds)) {
    const std::string name = entry->d_name;
    // Descriptor names are decimal numbers.
    if (name == "." || name == ".." || std::atoi(name.c_str()) == dirfd(fds)) continue;  // NOLINT(cert-err34-c)
    char target[4096] = {};
    const ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
    record += "fd " + name + " " + std::string(target, length > 0 ? length : 0) + "\n";
  }
  if (fds) closedir(fds);
  const std::string name = "worker-" + std::to_string(getpid()) + ".txt";
  std::ofstream(name + ".tmp") << record;
  // A failed rename leaves no record, which the tests report.
  std::rename((name + ".tmp").c_str(), name.c_str());  // NOLINT(cert-err33-c)
  return 0;
}
