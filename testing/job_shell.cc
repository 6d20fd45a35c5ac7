// A shell's job control in small, for tests on a pseudo-terminal:
//   job_shell PROGRAM [ARG...]
// runs PROGRAM in a process group of its own as the terminal's foreground
// job. When the job stops, the shell takes the foreground and writes
// "[job stopped]" on the terminal; SIGUSR1 then continues the job in the
// background ("bg"), SIGUSR2 gives it the foreground and continues it
// ("fg"). Ends with the job's exit status, or 128 + the signal that ended
// it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace {

sigset_t Awaited() {
  sigset_t awaited;
  sigemptyset(&awaited);
  for (int signal_number : {SIGUSR1, SIGUSR2, SIGCHLD}) sigaddset(&awaited, signal_number);
  return awaited;
}

[[noreturn]] void RunJob(char** argv) {
  setpgid(0, 0);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  signal(SIGTTOU, SIG_DFL);
  const sigset_t awaited = Awaited();
  sigprocmask(SIG_UNBLOCK, &awaited, nullptr);
  execv(argv[0], argv);
  _exit(127);
}

// Handles the changes of the job; returns while it lives.
void Reap(pid_t job) {
  int status = 0;
  while (waitpid(job, &status, WNOHANG | WUNTRACED) == job) {
    if (WIFEXITED(status)) std::exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) std::exit(128 + WTERMSIG(status));
    tcsetpgrp(STDIN_FILENO, getpgrp());
    const char kStopped[] = "[job stopped]\n";
    (void)!write(STDOUT_FILENO, kStopped, sizeof kStopped - 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The shell hands the terminal around from the background.
  signal(SIGTTOU, SIG_IGN);
  const sigset_t awaited = Awaited();
  sigprocmask(SIG_BLOCK, &awaited, nullptr);
  const pid_t job = fork();
  if (job < 0) return 2;
  if (job == 0) RunJob(argv + 1);
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  for (;;) {
    int signal_number = 0;
    sigwait(&awaited, &signal_number);
    if (signal_number == SIGCHLD) Reap(job);
    if (signal_number == SIGUSR2) tcsetpgrp(STDIN_FILENO, job);
    if (signal_number != SIGCHLD) kill(-job, SIGCONT);
  }
}
