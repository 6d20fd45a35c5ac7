// Local date and time, and sleeping, from the environment in force
// (platform/env.h): the operating system's clock, or a test's.
#ifndef ZELB_PLATFORM_CLOCK_H_
#define ZELB_PLATFORM_CLOCK_H_

#include <cstdint>
#include <string>

namespace platform {

struct DateTime {
  std::string date;  // local date, "MM/DD/YY"
  std::string time;  // local time, "HH:MM:SS" on the 24-hour clock
};

// The local date and time of one moment.
DateTime LocalDateTime();

// The time of the wall clock in whole seconds since 1970-01-01 UTC, for
// moments kept in files (when a deposit falls due).
int64_t SecondsSinceEpoch();

// Lets |seconds| pass: on the operating system's clock in one sleep that
// uses no processor time and is resumed after a signal. A duration of 0 or
// less does not sleep.
void SleepSeconds(int64_t seconds);

}  // namespace platform

#endif  // ZELB_PLATFORM_CLOCK_H_
