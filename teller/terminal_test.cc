// teller on a real terminal: key reads in raw mode, and the terminal as it
// was on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include "testing/live_session.h"
#include "testing/session.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::LiveSession;

constexpr unsigned kLineMode = ICANON | ECHO;

TEST(TerminalTest, KeyReadIsRawAndTheTerminalIsRestoredAfterIt) {
  testing_support::TempDir dir;
  LiveSession teller(testing_support::BinPath("teller"), LiveSession::Console::kTerminal);
  ASSERT_TRUE(teller.WaitFor("(1) English"));
  EXPECT_EQ(teller.LocalFlags() & kLineMode, kLineMode) << "a line read must be in line mode";
  teller.Send("2\r");
  ASSERT_TRUE(teller.WaitFor("Press any key to continue . . . "));
  // The prompt is out just before the read begins: wait for the switch.
  EXPECT_TRUE(teller.WaitForLocalFlags(kLineMode, 0)) << "the pause must read one key, unechoed";
  teller.Send("x");
  EXPECT_EQ(teller.Wait(), 0);
  EXPECT_EQ(teller.LocalFlags() & kLineMode, kLineMode);
}

TEST(TerminalTest, SignalsDuringAKeyReadRestoreTheTerminal) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    testing_support::TempDir dir;
    LiveSession teller(testing_support::BinPath("teller"), LiveSession::Console::kTerminal);
    teller.Send("2\r");
    ASSERT_TRUE(teller.WaitFor("Press any key to continue . . . "));
    ASSERT_TRUE(teller.WaitForLocalFlags(kLineMode, 0));
    teller.Signal(signal_number);
    EXPECT_EQ(teller.Wait(), 128 + signal_number);
    EXPECT_EQ(teller.LocalFlags() & kLineMode, kLineMode) << "after signal " << signal_number;
  }
}

TEST(TerminalTest, MaskedKeypadEchoesStarsAndErases) {
  testing_support::TempDir dir;
  LiveSession teller(testing_support::BinPath("teller"), LiveSession::Console::kTerminal);
  teller.Send("1\r");
  ASSERT_TRUE(teller.WaitFor("(6) Change language"));
  teller.Send("1\r");
  ASSERT_TRUE(teller.WaitFor("(xxxxx): "));
  // Keys typed before the key read begins would meet the terminal's own
  // line editing: type once the read is waiting.
  ASSERT_TRUE(teller.WaitForLocalFlags(kLineMode, 0));
  teller.Send("12\x7f" "3");
  EXPECT_TRUE(teller.WaitFor("**\b \b*"));
}

}  // namespace
