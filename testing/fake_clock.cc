/*
 * Turns the count of seconds that the test set into the texts of a date and a time, and moves the
 * count on when the code under test sleeps.
 */
#include "testing/fake_clock.h"

#include <chrono>
#include <string>

namespace testing_support {
namespace {

// |value|, 0 to 99, in two digits.
std::string TwoDigits(unsigned value) {
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

platform::DateTime FakeClock::LocalDateTime() {
  using namespace std::chrono;
  const sys_seconds moment{seconds{now_}};
  // Rounding down, also before 1970, keeps the remainder within 0 to 86399 s: a count of 86399
  // gives "01/01/70" and "23:59:59".
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{moment - day};
  const unsigned year = static_cast<unsigned>(static_cast<int>(date.year()) % 100);
  return platform::DateTime{TwoDigits(unsigned{date.month()}) + "/" +
                                TwoDigits(unsigned{date.day()}) + "/" + TwoDigits(year),
                            TwoDigits(time.hours().count()) + ":" +
                                TwoDigits(time.minutes().count()) + ":" +
                                TwoDigits(time.seconds().count())};
}

void FakeClock::SleepSeconds(int64_t seconds) {
  if (seconds <= 0) return;
  if (on_sleep_) on_sleep_(seconds);
  now_ += seconds;
}

}  // namespace testing_support
