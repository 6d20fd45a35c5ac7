// A program run step by step: input sent a piece at a time, output awaited,
// on a pipe or on a pseudo-terminal.
#ifndef ZELB_TESTING_LIVE_SESSION_H_
#define ZELB_TESTING_LIVE_SESSION_H_

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class LiveSession {
 public:
  enum class Console { kPipe, kTerminal };

  // Starts |program| in the current folder, without core dumps. With
  // kTerminal its standard streams are one pseudo-terminal, set up with
  // |settings| (the system's defaults if none); with kPipe, input and
  // output are pipes (standard error stays the test's).
  LiveSession(const std::string& program, Console console,
              const std::vector<std::string>& args = {},
              const std::optional<struct termios>& settings = std::nullopt);
  ~LiveSession();  // kills the program if it still runs
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  void Send(const std::string& bytes);
  // Waits until the output so far holds |text| after what earlier waits
  // matched; false if |seconds| pass first.
  bool WaitFor(const std::string& text, int seconds = 10);
  // All output so far.
  const std::string& output() const { return output_; }

  // Closes the input (kPipe only).
  void CloseInput();
  // Waits for the program to end; its exit status, 128 + the signal that
  // ended it, or -1 if |seconds| pass first.
  int Wait(int seconds = 10);
  void Signal(int signal_number);

  // The terminal's settings as the program left them, and as they were
  // before it started (kTerminal only).
  struct termios Settings() const;
  const struct termios& StartSettings() const { return start_settings_; }
  // Changes the terminal's settings, as another program on it may.
  void SetSettings(const struct termios& settings);
  // The terminal's local flags (ICANON, ECHO, ...) as the program left them
  // (kTerminal only).
  unsigned LocalFlags() const;
  // Waits until the local flags in |mask| are |wanted| (kTerminal only);
  // false if |seconds| pass first.
  bool WaitForLocalFlags(unsigned mask, unsigned wanted, int seconds = 10);
  // Closes the pseudo-terminal's master side (kTerminal only), as closing a
  // terminal window does.
  void CloseTerminal();

 private:
  void ReadAvailable(int timeout_ms);

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;  // the same as in_fd_ on a terminal
  bool terminal_ = false;
  struct termios start_settings_ = {};
  std::string output_;
  size_t matched_ = 0;
  int status_ = -1;
};

}  // namespace testing_support

#endif  // ZELB_TESTING_LIVE_SESSION_H_
