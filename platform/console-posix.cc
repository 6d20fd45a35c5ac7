// Standard input as the console's one stream. On a terminal the program
// holds key mode (no echo, no line editing, CR as typed; keyboard signals
// and output processing as the customer has them) from its first read on,
// so that a key typed ahead shows only when a read takes it; line reads
// edit and echo themselves. The customer's settings are put back on every
// way out of the program.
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

struct termios customer_settings;  // as found when key mode was taken
volatile sig_atomic_t key_mode_held = 0;

void TakeKeyMode() {
  if (key_mode_held || tcgetattr(STDIN_FILENO, &customer_settings) != 0) return;
  struct termios key = customer_settings;
  key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  key.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  key.c_cc[VMIN] = 1;
  key.c_cc[VTIME] = 0;
  key_mode_held = 1;  // first, so that a signal from here on puts the settings back
  if (tcsetattr(STDIN_FILENO, TCSANOW, &key) != 0) key_mode_held = 0;
}

void PutTerminalBack() {
  if (!key_mode_held) return;
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &customer_settings);
  key_mode_held = 0;
}

void PutBackAndDie(int signal_number) {
  PutTerminalBack();
  // Nothing is left to do if these fail: the default action is all there is.
  (void)signal(signal_number, SIG_DFL);
  (void)raise(signal_number);
}

void InstallTerminalGuards() {
  (void)std::atexit(PutTerminalBack);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action = {};
    action.sa_handler = PutBackAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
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
    if (terminal_) TakeKeyMode();
    ssize_t n;
    do {
      n = read(STDIN_FILENO, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<size_t>(n) : 0;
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
  const platform::TerminalEditing editing = {EditingKey(settings, VKILL),
                                             EditingKey(settings, VWERASE),
                                             EditingKey(settings, VEOF), &std::cout};
  return std::make_unique<platform::Input>(std::make_unique<StdinSource>(true), editing);
}

void ClearScreen() { std::cout << "\x1b[H\x1b[2J"; }

void Pause() { PauseForKey(); }

}  // namespace console
