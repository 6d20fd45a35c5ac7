// The clock's free functions, through the environment in force.
#include "platform/clock.h"

#include "platform/env.h"

namespace platform {

DateTime LocalDateTime() { return Env::Default().LocalDateTime(); }

int64_t SecondsSinceEpoch() { return Env::Default().SecondsSinceEpoch(); }

void SleepSeconds(int64_t seconds) { Env::Default().SleepSeconds(seconds); }

}  // namespace platform
