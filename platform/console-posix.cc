// Standard input as the console's one stream. On a terminal, a key read
// switches it to non-canonical, no-echo mode for just that read; the saved
// settings are put back after it and on every way out of the program.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "platform/console.h"
#include "platform/standard_input.h"

namespace console {
namespace {

struct termios saved_terminal;
volatile sig_atomic_t terminal_raw = 0;

void RestoreTerminal() {
  if (terminal_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    terminal_raw = 0;
  }
}

void RestoreAndDie(int signal_number) {
  RestoreTerminal();
  // Nothing is left to do if these fail: the default action is all there is.
  (void)signal(signal_number, SIG_DFL);
  (void)raise(signal_number);
}

void InstallTerminalGuards() {
  // A second guard only: each key read restores the terminal itself.
  (void)std::atexit(RestoreTerminal);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action = {};
    action.sa_handler = RestoreAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

bool EnterKeyMode() {
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return false;
  struct termios raw = saved_terminal;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_raw = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    terminal_raw = 0;
    return false;
  }
  return true;
}

class StdinSource : public platform::InputSource {
 public:
  explicit StdinSource(bool terminal) : terminal_(terminal) {
    if (terminal_) InstallTerminalGuards();
  }

  size_t Read(char* buffer, size_t size, bool for_key) override {
    const bool key_mode = for_key && terminal_ && EnterKeyMode();
    ssize_t n;
    do {
      n = read(STDIN_FILENO, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (key_mode) RestoreTerminal();
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

 private:
  bool terminal_;
};

}  // namespace

std::unique_ptr<platform::Input> OpenStandardInput() {
  const bool terminal = isatty(STDIN_FILENO) == 1;
  return std::make_unique<platform::Input>(std::make_unique<StdinSource>(terminal), terminal);
}

void ClearScreen() { std::cout << "\x1b[H\x1b[2J"; }

void Pause() { PauseForKey(); }

}  // namespace console
