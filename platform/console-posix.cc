// Standard input as the console's one stream. On a terminal the program
// holds key mode (no echo, no line editing, CR as typed; keyboard signals
// and output processing as the customer has them) from its first read on,
// so that a key typed ahead shows only when a read takes it; line reads
// edit and echo themselves. The terminal is put back as the customer left
// it at exit, for every signal that ends the process, around every stop,
// and while a child program runs.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "platform/console.h"
#include "platform/standard_input.h"

namespace platform {

const ConsoleText kConsoleText = ConsoleText::kUtf8;

namespace {

// Shared with the signal handlers, which touch the terminal only through
// tcgetattr, tcsetattr and tcgetpgrp.
struct termios customer_settings;            // as found when key mode was taken
volatile sig_atomic_t key_mode_held = 0;    // the terminal is in key mode
volatile sig_atomic_t key_mode_wanted = 0;  // reads want it: no child runs, no way out begun
bool lent_to_child = false;

// Every signal is held off while one lives, so that the main program and a
// handler never change the terminal at the same time.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    (void)sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { (void)sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Takes key mode if it is wanted and not held. Only in the terminal's
// foreground: a program in the background leaves the settings to the one in
// front. With every signal held off, or in a handler.
void TakeKeyMode() {
  if (!key_mode_wanted || key_mode_held || !InForeground()) return;
  if (tcgetattr(STDIN_FILENO, &customer_settings) != 0) return;
  struct termios key = customer_settings;
  key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  key.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  key.c_cc[VMIN] = 1;
  key.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &key) == 0) key_mode_held = 1;
}

// Async-signal-safe.
void PutTerminalBack() {
  if (!key_mode_held) return;
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &customer_settings);
  key_mode_held = 0;
}

// Async-signal-safe: for the end of the program.
void LeaveKeyModeForGood() {
  key_mode_wanted = 0;
  PutTerminalBack();
}

void AtExit() {
  const SignalsHeld held;
  LeaveKeyModeForGood();
}

void SetAction(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  // A stop is no failure: whatever the program was waiting in goes on.
  action.sa_flags = SA_RESTART;
  (void)sigaction(signal_number, &action, nullptr);
}

// Carries out the default action of |signal_number| at once, from a
// handler of it; the signal is held off again when that action returns.
void RaiseDefault(int signal_number) {
  SetAction(signal_number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  (void)sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  (void)raise(signal_number);
  (void)sigprocmask(SIG_BLOCK, &just_this, nullptr);
}

void PutBackAndEnd(int signal_number) {
  LeaveKeyModeForGood();
  RaiseDefault(signal_number);
}

// SIGTSTP, SIGTTIN, SIGTTOU: the customer gets the terminal while the
// program is stopped, and key mode comes back when it is continued in the
// foreground.
void PutBackAndStop(int signal_number) {
  const int saved_errno = errno;
  PutTerminalBack();
  RaiseDefault(signal_number);  // returns when continued
  SetAction(signal_number, PutBackAndStop);
  TakeKeyMode();
  errno = saved_errno;
}

void GuardUnlessIgnored(int signal_number, void (*handler)(int)) {
  struct sigaction current = {};
  if (sigaction(signal_number, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) return;
  SetAction(signal_number, handler);
}

// Every signal whose default action ends the process, where a handler can
// run; one that the program was started with ignored stays ignored.
const int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef __linux__
    SIGSTKFLT, SIGIO, SIGPWR,
#endif
};

void InstallTerminalGuards() {
  (void)std::atexit(AtExit);
  for (int signal_number : kEndingSignals) GuardUnlessIgnored(signal_number, PutBackAndEnd);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    GuardUnlessIgnored(signal_number, PutBackAndEnd);
  }
  for (int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    GuardUnlessIgnored(signal_number, PutBackAndStop);
  }
}

// A terminal's editing key, -1 where the settings disable it.
int EditingKey(const struct termios& settings, int index) {
  const cc_t key = settings.c_cc[index];
  return key == _POSIX_VDISABLE ? -1 : key;
}

class StdinSource : public platform::InputSource {
 public:
  explicit StdinSource(bool terminal) : terminal_(terminal) {}

  size_t Read(char* buffer, size_t size, bool) override {
    if (terminal_) {
      const SignalsHeld held;
      TakeKeyMode();
    }
    ssize_t n;
    do {
      n = read(STDIN_FILENO, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

  bool ArrivesWithin(int milliseconds) override {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
      ready = poll(&input, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
  }

 private:
  bool terminal_;
};

}  // namespace

std::unique_ptr<platform::Input> OpenStandardInput() {
  struct termios settings = {};
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &settings) != 0) {
    return std::make_unique<platform::Input>(std::make_unique<StdinSource>(false));
  }
  InstallTerminalGuards();
  key_mode_wanted = 1;
  const platform::TerminalEditing editing = {EditingKey(settings, VKILL),
                                             EditingKey(settings, VWERASE),
                                             EditingKey(settings, VEOF), &std::cout};
  return std::make_unique<platform::Input>(std::make_unique<StdinSource>(true), editing);
}

TerminalForChild::TerminalForChild() {
  const SignalsHeld held;
  if (!key_mode_wanted) return;
  lent_to_child = true;
  key_mode_wanted = 0;
  PutTerminalBack();
}

TerminalForChild::~TerminalForChild() {
  const SignalsHeld held;
  if (!lent_to_child) return;
  lent_to_child = false;
  key_mode_wanted = 1;
  TakeKeyMode();
}

void ClearScreen() { std::cout << "\x1b[H\x1b[2J"; }

void Pause() { PauseForKey(); }

}  // namespace platform
