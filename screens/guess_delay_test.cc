#include "screens/guess_delay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"
#include "testing/fake_clock.h"
#include "testing/operator_lines.h"

namespace {

// The waits before the answers to |attempts|, each 'W' a wrong password,
// 'R' a right one and 'A' an account number that opens nothing.
std::vector<int64_t> Waits(bool at_keyboard, const std::string& attempts) {
  testing_support::FakeClock clock(1000000);
  const platform::ScopedEnvForTesting env(&clock);
  GuessDelay delay(at_keyboard);
  std::vector<int64_t> waits;
  for (const char attempt : attempts) {
    const int64_t before = clock.SecondsSinceEpoch();
    delay.BeforeAnswer();
    waits.push_back(clock.SecondsSinceEpoch() - before);
    if (attempt == 'W') delay.WrongPassword("12345");
    if (attempt == 'R') delay.RightPassword();
  }
  return waits;
}

TEST(GuessDelayTest, WaitsDoubleAfterTheThirdWrongPasswordInARow) {
  struct Case {
    const char* attempts;
    std::vector<int64_t> waits;
  } const cases[] = {
      {"WWWWWWWWWWW", {0, 0, 0, 1, 2, 4, 8, 16, 30, 30, 30}},
      // A right password waits too, then the count starts again.
      {"WWWRWWWW", {0, 0, 0, 1, 0, 0, 0, 1}},
      {"WWRWWWR", {0, 0, 0, 0, 0, 0, 1}},
      // An account number that opens nothing neither counts nor starts it
      // again: its answer waits as the next password's would.
      {"WWWAAWA", {0, 0, 0, 1, 1, 1, 2}},
      {"AAAAA", {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Waits(true, c.attempts), c.waits) << c.attempts;
}

TEST(GuessDelayTest, NothingWaitsOffTheKeyboard) {
  testing_support::OperatorLines lines;
  EXPECT_EQ(Waits(false, "WWWWWWWWWWWW"), std::vector<int64_t>(12, 0));
  EXPECT_TRUE(lines.Take().empty());
}

TEST(GuessDelayTest, TheTenthWrongPasswordInARowIsToldOnce) {
  testing_support::OperatorLines lines;
  Waits(true, "WWWWWWWWW");
  EXPECT_TRUE(lines.Take().empty());
  Waits(true, "WWWWWWWWWWWWWW");
  EXPECT_EQ(lines.Take(), std::vector<std::string>{
                              "sign-in: 10 wrong passwords in a row, the last for account 12345"});
}

}  // namespace
