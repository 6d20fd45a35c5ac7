// std::random_device takes its bits from the system's random source on both platforms (the
// processor's or the kernel's on POSIX, rand_s on Windows), so one file serves both.
#include "platform/random.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace platform {

std::string UniqueToken() {
  std::random_device source;
  static_assert(sizeof(std::random_device::result_type) == 4);
  const uint64_t high = source();
  const uint64_t bits = high << 32 | source();
  char digits[17];
  (void)std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
  return digits;
}

}  // namespace platform
