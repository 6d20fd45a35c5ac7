#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>

#include "platform/console.h"
#include "platform/file_impl-posix.h"
#include "platform/operator_log.h"
#include "platform/process.h"
#include "platform/standard_input.h"

extern char** environ;

namespace platform {
namespace {

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string DirectoryOfExecutable() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  const std::string executable(path, static_cast<size_t>(length));
  return executable.substr(0, executable.rfind('/') + 1);
}

// The first |program| on PATH. Only absolute PATH entries count: an empty or
// relative one would name the working folder.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream entries(path ? path : "");
  std::string entry;
  while (std::getline(entries, entry, ':')) {
    if (entry.empty() || entry[0] != '/') continue;
    std::string candidate = entry;
    candidate.append("/").append(program);
    if (IsExecutable(candidate)) return candidate;
  }
  return "";
}

// Why |path| (absolute) cannot be trusted to run: the first of it and the
// folders on the way to it, followed where they are symlinks, that another
// user could change: one owned by anyone but root and this program's user,
// or writable by group or others. A folder that root owns with the sticky
// bit (/tmp) is safe on the way: no one may replace what another owns in
// it. "" where none could.
std::string Changeable(const std::string& path) {
  for (size_t end = 0;; end = path.find('/', end + 1)) {
    std::string part = end == 0 ? "/" : end == std::string::npos ? path : path.substr(0, end);
    struct stat info = {};
    if (stat(part.c_str(), &info) != 0) return part;
    const bool owned = info.st_uid == 0 || info.st_uid == geteuid();
    const bool shared_safely = S_ISDIR(info.st_mode) && info.st_uid == 0 &&
                               (info.st_mode & S_ISVTX) != 0 && end != std::string::npos;
    if (!owned || ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !shared_safely)) return part;
    if (end == std::string::npos) return "";
  }
}

// The print program to run: the first lp on PATH, as found there and as
// it resolves; std::nullopt, told on standard error, where another user
// could have put it there or could change it.
struct PrintProgram {
  std::string found;
  std::string resolved;
};
std::optional<PrintProgram> SafePrintProgram() {
  PrintProgram program{FindOnPath("lp"), ""};
  if (program.found.empty()) return program;
  char resolved[PATH_MAX];
  std::string changeable = program.found;
  if (realpath(program.found.c_str(), resolved) != nullptr) {
    program.resolved = resolved;
    changeable = Changeable(program.found);
    if (changeable.empty()) changeable = Changeable(program.resolved);
  }
  if (changeable.empty()) return program;
  std::cerr << "The print program " << program.found << " is not run: " << changeable
            << " may be changed by another user." << std::endl;
  return std::nullopt;
}

// The program beside the running executable, else the first on PATH.
std::string FindProgram(const std::string& program) {
  std::string beside = DirectoryOfExecutable() + program;
  if (!DirectoryOfExecutable().empty() && IsExecutable(beside)) return beside;
  return FindOnPath(program);
}

std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Closes every descriptor above the standard streams: a worker that lives
// for minutes must not hold the terminal, a pipe or a lock of whoever
// started teller.
void CloseInheritedDescriptors() {
  if (close_range(STDERR_FILENO + 1, ~0U, 0) == 0) return;
  const long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = STDERR_FILENO + 1; fd < limit; ++fd) close(static_cast<int>(fd));
}

void WaitFor(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// A pipe that holds |input| and ends after it: its read end. |input| is
// short, so that the pipe's buffer holds it without a reader.
ScopedFd PipeHolding(const std::string& input) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return ScopedFd();
  ScopedFd read_end(ends[0]);
  ScopedFd write_end(ends[1]);
  for (std::string_view rest = input; !rest.empty();) {
    const ssize_t n = write(write_end.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ScopedFd();
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return read_end;
}

}  // namespace

void OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor, which is |fd|, since those below it are
    // open; inherited by the printer like any standard descriptor.
    if (open("/dev/null", O_RDWR | O_NOCTTY) != fd) std::_Exit(1);
  }
}

void PrintFile(const std::string& file) {
  const std::optional<PrintProgram> found = SafePrintProgram();
  if (!found) return;
  // What runs is the file that was checked, whatever its name on PATH
  // points to meanwhile; it is named as found there.
  const std::string& program = found->resolved;
  // The argument texts must outlive argv, which points into them.
  const std::vector<std::string> args = {file};
  std::vector<char*> argv = ArgumentVector(found->found, args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const platform::TerminalForChild terminal;
  pid_t pid;
  const int error =
      program.empty() ? ENOENT
                      : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    Complain("The print program lp could not be started.");
    return;
  }
  WaitFor(pid);
}

void StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input) {
  const std::string path = FindProgram(program);
  if (path.empty()) {
    Complain("The program " + program + " could not be found.");
    return;
  }
  std::vector<char*> argv = ArgumentVector(path, args);
  const ScopedFd input_pipe = PipeHolding(input);
  if (!input_pipe.valid()) {
    Complain("The program " + program + " could not be started.");
    return;
  }
  std::cout.flush();
  // The intermediate child starts a session and forks the worker, then ends
  // at once: the worker is adopted by init and never becomes our zombie.
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    setsid();
    if (fork() == 0) {
      const int null_device = open("/dev/null", O_RDWR);
      dup2(input_pipe.get(), STDIN_FILENO);
      for (int stream : {STDOUT_FILENO, STDERR_FILENO}) dup2(null_device, stream);
      CloseInheritedDescriptors();
      execv(path.c_str(), argv.data());
    }
    _exit(0);
  }
  WaitFor(child);
}

int64_t ReadStandardInput(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void HideArgument(int argc, char** argv, int index) {
  if (index <= 0 || index >= argc) return;
  // /proc/PID/cmdline is the argument memory as it is now, the arguments
  // separated by their NULs. NULs in place of the characters would read
  // there as that many empty arguments, shifting the ones after; 'x' keeps
  // every argument in its place. The NUL that ends the argument stays: were
  // the last argument's overwritten, the kernel would take the memory for a
  // retitled process's title and show only the program name.
  std::fill_n(argv[index], std::strlen(argv[index]), 'x');
}

void KeepOutOfCoreDumps() {
  const struct rlimit no_core = {0, 0};
  (void)setrlimit(RLIMIT_CORE, &no_core);
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace platform
