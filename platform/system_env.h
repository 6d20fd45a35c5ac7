// The operating system's environment, Env::Default() unless a test puts
// another in place. Each service's methods are defined in that service's
// file for each platform (clock-posix.cc, clock-win32.cc).
#ifndef ZELB_PLATFORM_SYSTEM_ENV_H_
#define ZELB_PLATFORM_SYSTEM_ENV_H_

#include <cstdint>

#include "platform/env.h"

namespace platform {

class SystemEnv final : public Env {
 public:
  DateTime LocalDateTime() override;
  int64_t SecondsSinceEpoch() override;
  void SleepSeconds(int64_t seconds) override;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_SYSTEM_ENV_H_
