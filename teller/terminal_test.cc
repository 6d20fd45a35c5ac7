// teller on a real terminal: key mode for the whole run, line reads that
// edit and echo themselves, escape sequences as one key, and the terminal
// as the customer left it on every way out.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/live_session.h"
#include "testing/session.h"
#include "testing/session_fixture.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::LiveSession;

constexpr unsigned kLineMode = ICANON | ECHO;

// Settings in the form "stty -g" writes them: the four flag words and the
// control characters, in hexadecimal.
std::string Described(const struct termios& settings) {
  char text[32];
  std::snprintf(text, sizeof text, "%x:%x:%x:%x", settings.c_iflag, settings.c_oflag,
                settings.c_cflag, settings.c_lflag);
  std::string described = text;
  for (const cc_t c : settings.c_cc) {
    std::snprintf(text, sizeof text, ":%x", c);
    described += text;
  }
  return described;
}

// A customer's terminal that differs from the defaults where a program
// could put back settings of its own instead of the customer's: Enter not
// translated, no flow control, Ctrl-X as the kill-line key.
struct termios CustomerSettings() {
  struct termios settings = {};
  int master = -1;
  int slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  tcgetattr(slave, &settings);
  close(master);
  close(slave);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
  settings.c_cc[VKILL] = 0x18;
  return settings;
}

// teller on a terminal with the customer's settings, at the language
// screen with key mode taken.
class Terminal {
 public:
  explicit Terminal(const std::string& program = testing_support::BinPath("teller"),
                    const std::vector<std::string>& args = {})
      : session(program, LiveSession::Console::kTerminal, args, CustomerSettings()) {
    EXPECT_TRUE(session.WaitFor("(1) English"));
    EXPECT_TRUE(session.WaitForLocalFlags(kLineMode, 0)) << "key mode from the first read";
  }

  // Whether the terminal is as the customer left it.
  bool PutBack() const {
    return Described(session.Settings()) == Described(session.StartSettings());
  }

  LiveSession session;
};

TEST(TerminalTest, KeyModeForTheWholeRun) {
  testing_support::TempDir dir;
  Terminal teller;
  const struct termios key = teller.session.Settings();
  EXPECT_EQ(key.c_iflag & ICRNL, 0u) << "Enter as typed";
  EXPECT_EQ(key.c_lflag & ISIG, static_cast<tcflag_t>(ISIG)) << "keyboard signals";
  EXPECT_EQ(key.c_oflag & OPOST, static_cast<tcflag_t>(OPOST)) << "line ends start new lines";
  teller.session.Send("2\r");
  // The line read's echo, then teller's own line end.
  EXPECT_TRUE(teller.session.WaitFor("2\r\n\r\nPress any key to continue . . . "));
  teller.session.Send("x");
  EXPECT_EQ(teller.session.Wait(), 0);
  EXPECT_EQ(teller.session.output().substr(teller.session.output().size() - 2), "\r\n")
      << "the pause shows no key";
  EXPECT_TRUE(teller.PutBack());
}

TEST(TerminalTest, SecretsTypedAheadNeverShow) {
  testing_support::TempDir dir;
  WriteAccount("12345", 54321, 500);
  LiveSession teller(testing_support::BinPath("teller"), LiveSession::Console::kTerminal);
  teller.Send("1\r");
  ASSERT_TRUE(teller.WaitFor("(6) Change language\r\n"));
  // In one burst, faster than the screens come.
  teller.Send("3\r12345\r54321\r20\rn\r7\r");
  EXPECT_EQ(teller.Wait(), 0);
  const std::string screen = teller.output();
  EXPECT_NE(screen.find("Please input your Account number: *****\r\n"
                        "Please input your password: *****\r\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Withdraw Successful"), std::string::npos);
  EXPECT_EQ(screen.find("12345"), std::string::npos);
  EXPECT_EQ(screen.find("54321"), std::string::npos);
  EXPECT_EQ(BalanceOnFile("12345", 54321), 480);
}

TEST(TerminalTest, EveryEndingSignalPutsTheTerminalBack) {
  // SIGPIPE is ignored: a closed standard error must not end the program
  // between a change and its event. It ends nothing, and the SIGTERM after
  // it ends the program.
  const int signals[] = {SIGINT,  SIGQUIT,  SIGTERM,      SIGHUP,  SIGPIPE,   SIGALRM,
                         SIGUSR1, SIGUSR2,  SIGXCPU,      SIGXFSZ, SIGVTALRM, SIGPROF,
                         SIGSYS,  SIGTRAP,  SIGABRT,      SIGSEGV, SIGBUS,    SIGFPE,
                         SIGILL,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (const bool key_read : {true, false}) {
    for (const int signal_number : signals) {
      testing_support::TempDir dir;
      Terminal teller;
      if (key_read) {
        teller.session.Send("2\r");
        ASSERT_TRUE(teller.session.WaitFor("Press any key to continue . . . "));
      } else {
        teller.session.Send("12");
        ASSERT_TRUE(teller.session.WaitFor("12"));
      }
      teller.session.Signal(signal_number);
      const std::string read = key_read ? "key read" : "line read";
      const int ending = signal_number == SIGPIPE ? SIGTERM : signal_number;
      if (signal_number == SIGPIPE) teller.session.Signal(SIGTERM);
      EXPECT_EQ(teller.session.Wait(), 128 + ending) << "signal " << signal_number << ", " << read;
      EXPECT_TRUE(teller.PutBack()) << "signal " << signal_number << ", " << read;
    }
  }
}

TEST(TerminalTest, KeyboardEndsTheProgram) {
  struct Case {
    const char* key;
    int status;
  } const cases[] = {{"\x03", 128 + SIGINT}, {"\x1c", 128 + SIGQUIT}, {"\x04", 0}};
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    Terminal teller;
    teller.session.Send("1\r");
    ASSERT_TRUE(teller.session.WaitFor("What do you need?\r\n"));
    ASSERT_TRUE(teller.session.WaitFor("(6) Change language\r\n"));
    teller.session.Send(c.key);
    EXPECT_EQ(teller.session.Wait(), c.status) << "key " << static_cast<int>(c.key[0]);
    EXPECT_TRUE(teller.PutBack()) << "key " << static_cast<int>(c.key[0]);
  }
}

// Ctrl-Z at the pause under a shell with job control; the shell then
// continues teller in the foreground, or in the background first.
TEST(TerminalTest, StopPutsTheTerminalBackUntilContinuedInTheForeground) {
  for (const bool background_first : {false, true}) {
    testing_support::TempDir dir;
    Terminal shell(ZELB_JOB_SHELL, {testing_support::BinPath("teller")});
    LiveSession& session = shell.session;
    session.Send("2\r");
    ASSERT_TRUE(session.WaitFor("Press any key to continue . . . "));
    session.Send("\x1a");
    ASSERT_TRUE(session.WaitFor("[job stopped]"));
    EXPECT_TRUE(shell.PutBack()) << "while stopped";
    // The shell changes the settings meanwhile, as a shell may.
    struct termios changed = session.Settings();
    changed.c_cc[VKILL] = 0x15;
    session.SetSettings(changed);
    if (background_first) {
      session.Signal(SIGUSR1);
      // It goes on reading, and a read in the background stops it again.
      ASSERT_TRUE(session.WaitFor("[job stopped]"));
      EXPECT_EQ(Described(session.Settings()), Described(changed)) << "continued in the background";
    }
    session.Signal(SIGUSR2);
    EXPECT_TRUE(session.WaitForLocalFlags(kLineMode, 0)) << "key mode again in the foreground";
    session.Send("x");
    EXPECT_EQ(session.Wait(), 0);
    EXPECT_EQ(Described(session.Settings()), Described(changed)) << "as the customer left it last";
  }
}

// The kiosk way: teller started by a login program that ignores the
// keyboard's signals, under a shell with job control. Ctrl-C, Ctrl-Z and
// Ctrl-\ then neither end nor stop it, nor reach the shell.
TEST(TerminalTest, KeyboardSignalsDoNothingAtTheKiosk) {
  testing_support::TempDir dir;
  Terminal kiosk(ZELB_JOB_SHELL,
                 {"/bin/sh", "-c", "trap '' INT TSTP QUIT; " + testing_support::BinPath("teller")});
  LiveSession& session = kiosk.session;
  session.Send("1\r");
  ASSERT_TRUE(session.WaitFor("(6) Change language\r\n"));
  for (const char* key : {"\x03", "\x1a", "\x1c"}) session.Send(key);
  session.Send("4\r");
  EXPECT_TRUE(session.WaitFor("Please input your Account number: "));
  session.Send("\x03\x1a\x1c");
  WriteAccount("12345", 54321, 500);
  session.Send("12345\r54321\rn\r7\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_NE(session.output().find("Your account balance is:500"), std::string::npos);
  EXPECT_EQ(session.output().find("[job stopped]"), std::string::npos);
}

TEST(TerminalTest, EscapeSequenceIsOneKey) {
  testing_support::TempDir dir;
  WriteAccount("12345", 54321, 1500);
  Terminal teller;
  LiveSession& session = teller.session;
  session.Send("1\r");
  ASSERT_TRUE(session.WaitFor("(6) Change language\r\n"));
  session.Send("3\r");
  ASSERT_TRUE(session.WaitFor("Please input your Account number: "));
  // F5 is no digit.
  session.Send("1234\x1b[15~5\r54321\r");
  ASSERT_TRUE(session.WaitFor("*****\r\nPlease input your password: *****\r\n"));
  ASSERT_TRUE(session.WaitFor("Please input the amount of your withdraw: "));
  session.Send("2000\r");
  ASSERT_TRUE(session.WaitFor("Press any key to continue . . . "));
  // A lone ESC is one key, taken without waiting for more.
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitFor("Please input the amount of your withdraw: "));
  // Insert and, from a keypad in application mode, "1": no digits either.
  session.Send(
      "\x1b[2~\x1bOq"
      "5\r");
  ASSERT_TRUE(session.WaitFor("5\r\nWithdraw Successful"));
  session.Send("n\r");
  ASSERT_TRUE(session.WaitFor("(6) Change language\r\n"));
  // In an ad line an escape sequence is dropped; at the pause an arrow is
  // one key, and nothing of it is left for the menu.
  session.Send("5\r12345\r54321\ry\r");
  ASSERT_TRUE(session.WaitFor("(MAX=40):"));
  session.Send("Buy\x1b[C now\r\x1b[15~at Zelb\r");
  ASSERT_TRUE(session.WaitFor("Press any key to continue . . . "));
  session.Send("\x1b[A");
  ASSERT_TRUE(session.WaitFor("(6) Change language\r\n"));
  session.Send("7\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_EQ(session.output().find("Please try again!"), std::string::npos);
  EXPECT_EQ(BalanceOnFile("12345", 54321), 495);
  EXPECT_EQ(testing_support::ReadFileText("zAd.ad"),
            "========================================\n" + std::string(16, ' ') + "Buy now\n" +
                std::string(16, ' ') + "at Zelb\n" + "====================================yAd=\n");
}

TEST(TerminalTest, LineReadsEditThemselves) {
  testing_support::TempDir dir;
  Terminal teller;
  teller.session.Send("1\r");
  ASSERT_TRUE(teller.session.WaitFor("(6) Change language\r\n"));
  // Backspace, the kill-line key (Ctrl-X here), two word erases (Ctrl-W).
  teller.session.Send(
      "8\x7fx\x18"
      "9 9\x17\x17"
      "7\r");
  EXPECT_TRUE(teller.session.WaitFor("8\b \bx\b \b9 9\b \b\b \b\b \b7\r\n"));
  EXPECT_EQ(teller.session.Wait(), 0) << "the line read is 7";
}

TEST(TerminalTest, MaskedKeypadEchoesStarsAndErases) {
  testing_support::TempDir dir;
  Terminal teller;
  teller.session.Send("1\r");
  ASSERT_TRUE(teller.session.WaitFor("(6) Change language"));
  teller.session.Send("1\r");
  ASSERT_TRUE(teller.session.WaitFor("(xxxxx): "));
  teller.session.Send(
      "12\x7f"
      "3");
  EXPECT_TRUE(teller.session.WaitFor("**\b \b*"));
}

// On a terminal the screen clear takes the scrollback too; a pipe gets
// the seven bytes alone.
TEST(TerminalTest, ScreenClearTakesTheScrollbackOnATerminalOnly) {
  const std::string clear = "\x1b[H\x1b[2J";
  for (const LiveSession::Console console :
       {LiveSession::Console::kTerminal, LiveSession::Console::kPipe}) {
    const bool terminal = console == LiveSession::Console::kTerminal;
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    testing_support::TempDir dir;
    LiveSession teller(testing_support::BinPath("teller"), console);
    teller.Send("1\n7\n");
    EXPECT_EQ(teller.Wait(), 0);
    const std::string& screen = teller.output();
    // The language screen's clear and the menu's.
    size_t clears = 0;
    for (size_t at = screen.find(clear); at != std::string::npos; at = screen.find(clear, at + 1)) {
      ++clears;
      EXPECT_EQ(screen.compare(at + clear.size(), 4, "\x1b[3J") == 0, terminal) << at;
    }
    EXPECT_EQ(clears, 2u);
  }
}

// How long |session| takes to answer a wrong password for 12345.
double SecondsToRefuse(LiveSession& session) {
  const auto start = std::chrono::steady_clock::now();
  session.Send("12345\r11111\r");
  EXPECT_TRUE(session.WaitFor("Wrong Password! Try again!"));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// At the keyboard the fourth wrong password in a row waits a second; from a
// pipe none does.
TEST(TerminalTest, GuessesAreSlowedAtTheKeyboardOnly) {
  for (const LiveSession::Console console :
       {LiveSession::Console::kTerminal, LiveSession::Console::kPipe}) {
    const bool terminal = console == LiveSession::Console::kTerminal;
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    testing_support::TempDir dir;
    WriteAccount("12345", 54321, 500);
    LiveSession teller(testing_support::BinPath("teller"), console);
    teller.Send("1\n4\n");
    ASSERT_TRUE(teller.WaitFor("Please input your Account number: "));
    for (int guess = 1; guess <= 3; ++guess) EXPECT_LT(SecondsToRefuse(teller), 0.5) << guess;
    const double fourth = SecondsToRefuse(teller);
    if (terminal) {
      EXPECT_GE(fourth, 1.0);
    } else {
      EXPECT_LT(fourth, 0.5);
    }
    teller.Send("12345\r54321\rn\r7\r");
    EXPECT_EQ(teller.Wait(), 0);
  }
}

// The print program runs with the terminal as the customer left it, and
// key mode is back after it.
TEST(TerminalTest, PrintProgramGetsTheCustomersTerminal) {
  testing_support::TempDir dir;
  WriteAccount("12345", 54321, 500);
  const std::filesystem::path bin = std::filesystem::current_path() / "printer";
  std::filesystem::create_directory(bin);
  WriteScript((bin / "lp").string(), "#!/bin/sh\nstty -g > lp-saw\n");
  const std::string saved_path = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  Terminal teller;
  setenv("PATH", saved_path.c_str(), 1);
  teller.session.Send("1\r");
  ASSERT_TRUE(teller.session.WaitFor("(6) Change language\r\n"));
  teller.session.Send("3\r12345\r54321\r20\ry\r");
  ASSERT_TRUE(teller.session.WaitFor("(6) Change language\r\n"));
  EXPECT_EQ(teller.session.LocalFlags() & kLineMode, 0u) << "key mode after the print program";
  teller.session.Send("7\r");
  EXPECT_EQ(teller.session.Wait(), 0);
  EXPECT_EQ(testing_support::ReadFileText("lp-saw"),
            Described(teller.session.StartSettings()) + "\n");
}

}  // namespace
