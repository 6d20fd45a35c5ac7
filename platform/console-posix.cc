// Standard input as the console's one stream. On a terminal the program
// holds key mode (no echo, no line editing, CR as typed; keyboard signals
// and output processing as the customer has them) from its first read on,
// so that a key typed ahead shows only when a read takes it; line reads
// edit and echo themselves. A hidden line read holds the mode that hides
// typing instead (the terminal's own line editing, no echo but of the line
// end). The terminal is put back as the customer left it at exit, for
// every signal that ends the process, around every stop, and while a child
// program runs.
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

// The settings that the program's reads want the terminal in.
enum Mode : sig_atomic_t {
  kAsFound,       // the customer's: no read wants another, a child runs, or a way out began
  kKeys,          // key mode, for the console's reads
  kHiddenTyping,  // for a hidden line read
};

// Shared with the signal handlers, which touch the terminal only through
// tcgetattr, tcsetattr and tcgetpgrp.
struct termios customer_settings;     // as found when the mode was taken
volatile sig_atomic_t mode_held = 0;  // the terminal is in the wanted mode
volatile sig_atomic_t mode_wanted = kAsFound;
sig_atomic_t lent_mode = kAsFound;  // the mode wanted before a child got the terminal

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

// The customer's |settings| in |mode|.
struct termios InMode(struct termios settings, sig_atomic_t mode) {
  if (mode == kHiddenTyping) {
    // The line end still shows, so that what follows starts a new line.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    settings.c_lflag |= ECHONL;
    return settings;
  }
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// Takes the wanted mode if it is not held. Only in the terminal's
// foreground: a program in the background leaves the settings to the one in
// front. With every signal held off, or in a handler.
void TakeWantedMode() {
  if (mode_wanted == kAsFound || mode_held || !InForeground()) return;
  if (tcgetattr(STDIN_FILENO, &customer_settings) != 0) return;
  const struct termios wanted = InMode(customer_settings, mode_wanted);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &wanted) == 0) mode_held = 1;
}

// Async-signal-safe.
void PutTerminalBack() {
  if (!mode_held) return;
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &customer_settings);
  mode_held = 0;
}

// Async-signal-safe: for the end of the program, or of a hidden line read.
void LeaveModeForGood() {
  mode_wanted = kAsFound;
  PutTerminalBack();
}

void AtExit() {
  const SignalsHeld held;
  LeaveModeForGood();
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
  LeaveModeForGood();
  RaiseDefault(signal_number);
}

// SIGTSTP, SIGTTIN, SIGTTOU: the customer gets the terminal while the
// program is stopped, and the wanted mode comes back when it is continued
// in the foreground.
void PutBackAndStop(int signal_number) {
  const int saved_errno = errno;
  PutTerminalBack();
  RaiseDefault(signal_number);  // returns when continued
  SetAction(signal_number, PutBackAndStop);
  TakeWantedMode();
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
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef __linux__
    SIGSTKFLT, SIGIO,   SIGPWR,
#endif
};

// Once a process: by the console's stream or the first hidden line read.
void InstallTerminalGuards() {
  static bool installed = false;
  if (installed) return;
  installed = true;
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
      TakeWantedMode();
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
  mode_wanted = kKeys;
  const platform::TerminalEditing editing = {EditingKey(settings, VKILL),
                                             EditingKey(settings, VWERASE),
                                             EditingKey(settings, VEOF), &std::cout};
  return std::make_unique<platform::Input>(std::make_unique<StdinSource>(true), editing);
}

TerminalForChild::TerminalForChild() {
  const SignalsHeld held;
  if (mode_wanted == kAsFound) return;
  lent_mode = mode_wanted;
  mode_wanted = kAsFound;
  PutTerminalBack();
}

TerminalForChild::~TerminalForChild() {
  const SignalsHeld held;
  if (lent_mode == kAsFound) return;
  mode_wanted = lent_mode;
  lent_mode = kAsFound;
  TakeWantedMode();
}

HiddenTyping::HiddenTyping() {
  if (isatty(STDIN_FILENO) != 1) return;
  const SignalsHeld held;
  // Key mode shows nothing typed already.
  if (mode_wanted != kAsFound) return;
  InstallTerminalGuards();
  mode_wanted = kHiddenTyping;
  TakeWantedMode();
}

HiddenTyping::~HiddenTyping() {
  const SignalsHeld held;
  if (mode_wanted == kHiddenTyping) LeaveModeForGood();
}

void ClearScreen() {
  std::cout << "\x1b[H\x1b[2J";
  // On a terminal the scrollback goes too, so that the next customer
  // cannot scroll back to the last one's balance.
  if (isatty(STDOUT_FILENO) == 1) std::cout << "\x1b[3J";
}

void Pause() { PauseForKey(); }

}  // namespace platform
