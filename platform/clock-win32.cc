// The local date and time from one reading of the clock, in the forms of
// the runtime's _strdate and _strtime; the sleep with Sleep.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"

namespace platform {
namespace {

// Sleep takes milliseconds in 32 bits, and 0xFFFFFFFF means forever: a
// long sleep is taken a day at a time.
constexpr int64_t kLongestPieceSeconds = 24 * 60 * 60;

std::string TwoDigitTriple(int first, int second, int third, char separator) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", first, separator, second, separator,
                third);
  return text;
}

}  // namespace

DateTime LocalDateTime() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return DateTime{TwoDigitTriple(now.wMonth, now.wDay, now.wYear % 100, '/'),
                  TwoDigitTriple(now.wHour, now.wMinute, now.wSecond, ':')};
}

void SleepSeconds(int64_t seconds) {
  while (seconds > 0) {
    const int64_t piece = std::min(seconds, kLongestPieceSeconds);
    Sleep(static_cast<DWORD>(piece * 1000));
    seconds -= piece;
  }
}

}  // namespace platform
