/*
 * Checks the clock against the C library's own formatting, and that durations of zero or less
 * return at once.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace platform {
namespace {

std::string Local(const char* format) {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, format, std::localtime(&now));
  return text;
}

TEST(ClockTest, LocalDateAndTimeInTheirTwoDigitForms) {
  const std::string before = Local("%m/%d/%y %H:%M:%S");
  const DateTime now = LocalDateTime();
  const std::string after = Local("%m/%d/%y %H:%M:%S");
  const std::string both = now.date + " " + now.time;
  // The second may change between the readings, so a match with either one will do.
  EXPECT_TRUE(both == before || both == after) << both << " is not " << before;
}

TEST(ClockTest, NoSleepForNothingOrLess) {
  const auto start = std::chrono::steady_clock::now();
  SleepSeconds(0);
  SleepSeconds(-5);
  // The smallest value has no positive counterpart, so negating it would overflow.
  SleepSeconds(INT64_MIN);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace platform
