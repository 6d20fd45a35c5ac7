#include "screens/guess_delay.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/operator_log.h"

namespace {

// Wrong passwords in a row that cost no wait.
constexpr int kFreeGuesses = 3;
constexpr int64_t kLongestDelaySeconds = 30;
// The wrong password in a row that the operator is told of.
constexpr int kToldGuess = 10;

// The wait before the answer after |wrong_in_a_row| wrong passwords: 1 s
// after kFreeGuesses, doubling; five doublings pass the longest already.
int64_t DelaySeconds(int wrong_in_a_row) {
  if (wrong_in_a_row < kFreeGuesses) return 0;
  const int doublings = std::min(wrong_in_a_row - kFreeGuesses, 5);
  return std::min(int64_t{1} << doublings, kLongestDelaySeconds);
}

}  // namespace

void GuessDelay::BeforeAnswer() const {
  if (at_keyboard_) platform::SleepSeconds(DelaySeconds(wrong_in_a_row_));
}

void GuessDelay::WrongPassword(const std::string& acc) {
  if (!at_keyboard_) return;
  // The count stops past the told guess, whose wait is the longest already.
  if (wrong_in_a_row_ <= kToldGuess) ++wrong_in_a_row_;
  if (wrong_in_a_row_ == kToldGuess) {
    platform::ReportLine("sign-in: " + std::to_string(kToldGuess) +
                         " wrong passwords in a row, the last for account " + acc);
  }
}

GuessDelay& SignInGuesses() {
  static GuessDelay guesses(platform::InputIsTerminal());
  return guesses;
}
