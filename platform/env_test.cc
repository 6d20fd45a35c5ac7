#include "platform/env.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "testing/fake_clock.h"

namespace platform {
namespace {

using testing_support::FakeClock;

std::string Stamp(const DateTime& when) { return when.date + " " + when.time; }

TEST(EnvTest, ScopesPutTheirEnvInForceAndGiveBackThePreviousOne) {
  Env* const system = &Env::Default();
  FakeClock outer(1000);
  FakeClock inner(2000);
  {
    ScopedEnvForTesting outer_scope(&outer);
    EXPECT_EQ(&Env::Default(), &outer);
    EXPECT_EQ(SecondsSinceEpoch(), 1000);
    {
      ScopedEnvForTesting inner_scope(&inner);
      EXPECT_EQ(SecondsSinceEpoch(), 2000);
      SleepSeconds(5);
      EXPECT_EQ(inner.SecondsSinceEpoch(), 2005);
    }
    EXPECT_EQ(&Env::Default(), &outer);
    EXPECT_EQ(SecondsSinceEpoch(), 1000);
  }
  EXPECT_EQ(&Env::Default(), system);
}

TEST(EnvTest, FakeClockMovesOnOnlyBySleeps) {
  // 2027-01-03 23:59:58 UTC.
  FakeClock clock(1799020798);
  ScopedEnvForTesting scope(&clock);
  std::vector<std::string> seen;
  clock.OnSleep([&seen](int64_t seconds) {
    seen.push_back(std::to_string(seconds) + " from " + Stamp(LocalDateTime()));
  });
  EXPECT_EQ(Stamp(LocalDateTime()), "01/03/27 23:59:58");
  SleepSeconds(0);
  SleepSeconds(-7);
  EXPECT_EQ(SecondsSinceEpoch(), 1799020798);
  SleepSeconds(3);
  EXPECT_EQ(Stamp(LocalDateTime()), "01/04/27 00:00:01");
  SleepSeconds(int64_t{366} * 86400);
  EXPECT_EQ(Stamp(LocalDateTime()), "01/05/28 00:00:01");
  EXPECT_EQ(seen, (std::vector<std::string>{"3 from 01/03/27 23:59:58",
                                            "31622400 from 01/04/27 00:00:01"}));
}

}  // namespace
}  // namespace platform
