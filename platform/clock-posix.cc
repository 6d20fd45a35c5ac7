#include <time.h>

#include <cerrno>

#include "platform/system_env.h"

namespace platform {
namespace {

// An 8-character result fits with its NUL; strftime returns 0 for one that does not, which gives
// an empty string.
std::string Format(const struct tm& moment, const char* format) {
  char text[16];
  const size_t length = strftime(text, sizeof text, format, &moment);
  return std::string(text, length);
}

}  // namespace

DateTime SystemEnv::LocalDateTime() {
  const time_t now = time(nullptr);
  struct tm moment = {};
  localtime_r(&now, &moment);
  return DateTime{Format(moment, "%m/%d/%y"), Format(moment, "%H:%M:%S")};
}

int64_t SystemEnv::SecondsSinceEpoch() { return static_cast<int64_t>(time(nullptr)); }

void SystemEnv::SleepSeconds(int64_t seconds) {
  if (seconds <= 0) return;
  struct timespec remaining = {};
  remaining.tv_sec = static_cast<time_t>(seconds);
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
