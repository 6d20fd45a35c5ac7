// A clock that the test sets, for code that waits or looks at the time: it
// stands still, except that each sleep moves it on at once by the sleep's
// length instead of sleeping. Its local time is UTC; its files are the
// operating system's.
#ifndef ZELB_TESTING_FAKE_CLOCK_H_
#define ZELB_TESTING_FAKE_CLOCK_H_

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/env.h"
#include "platform/system_env.h"

namespace testing_support {

class FakeClock final : public platform::Env {
 public:
  // A clock standing at |now|, in seconds since 1970-01-01 UTC.
  explicit FakeClock(int64_t now) : now_(now) {}

  // |hook| is called at each sleep longer than 0 s with the sleep's length,
  // while the clock still stands at the sleep's start: the moment the code
  // under test waits.
  void OnSleep(std::function<void(int64_t seconds)> hook) { on_sleep_ = std::move(hook); }

  platform::DateTime LocalDateTime() override;
  int64_t SecondsSinceEpoch() override { return now_; }
  // Moves the clock on by |seconds|; 0 or less leaves it where it is.
  void SleepSeconds(int64_t seconds) override;
  platform::FileSystem& Files() override { return platform::SystemFiles(); }

 private:
  int64_t now_;
  std::function<void(int64_t)> on_sleep_;
};

}  // namespace testing_support

#endif  // ZELB_TESTING_FAKE_CLOCK_H_
