// The local date and time from one reading of the clock, in the forms of
// the runtime's _strdate and _strtime; the sleep with Sleep.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/system_env.h"

namespace platform {
namespace {

// Sleep takes milliseconds in 32 bits, and 0xFFFFFFFF means forever: a
// long sleep is taken a day at a time.
constexpr int64_t kLongestPieceSeconds = 24 * 60 * 60;

std::string TwoDigitTriple(int first, int second, int third, char separator) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", first, separator, second, separator, third);
  return text;
}

}  // namespace

int64_t SystemEnv::SecondsSinceEpoch() {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks = {};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // FILETIME counts 100 ns ticks since 1601-01-01.
  constexpr uint64_t kTicksPerSecond = 10000000;
  constexpr uint64_t kSecondsFrom1601To1970 = 11644473600;
  return static_cast<int64_t>(ticks.QuadPart / kTicksPerSecond - kSecondsFrom1601To1970);
}

DateTime SystemEnv::LocalDateTime() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return DateTime{TwoDigitTriple(now.wMonth, now.wDay, now.wYear % 100, '/'),
                  TwoDigitTriple(now.wHour, now.wMinute, now.wSecond, ':')};
}

void SystemEnv::SleepSeconds(int64_t seconds) {
  while (seconds > 0) {
    const int64_t piece = std::min(seconds, kLongestPieceSeconds);
    Sleep(static_cast<DWORD>(piece * 1000));
    seconds -= piece;
  }
}

}  // namespace platform
