// Test stand-in for a later moment, preloaded into a program: the wall
// clock runs ZELB_CLOCK_AHEAD seconds ahead, so that a test can start a
// program after a deposit's due time without waiting for it.
#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

namespace {

time_t Ahead() {
  const char* seconds = std::getenv("ZELB_CLOCK_AHEAD");
  return seconds == nullptr ? 0 : static_cast<time_t>(std::atoll(seconds));
}

}  // namespace

extern "C" {

time_t time(time_t* result) {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  if (result != nullptr) *result = now.tv_sec;
  return now.tv_sec;
}

int clock_gettime(clockid_t clock, struct timespec* now) {
  using ClockGettime = int (*)(clockid_t, struct timespec*);
  static const auto real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int result = real(clock, now);
  if (result == 0 && clock == CLOCK_REALTIME) now->tv_sec += Ahead();
  return result;
}

}  // extern "C"
