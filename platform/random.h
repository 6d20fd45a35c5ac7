// Random values from the operating system's source.
#ifndef ZELB_PLATFORM_RANDOM_H_
#define ZELB_PLATFORM_RANDOM_H_

#include <string>

namespace platform {

// 16 lowercase hexadecimal digits from the system's random source, different for every
// call in every process on every machine (as far as 64 random bits go). Throws
// std::exception (from std::random_device) if the source cannot be read: a token is never
// made up from anything less random.
std::string UniqueToken();

}  // namespace platform

#endif  // ZELB_PLATFORM_RANDOM_H_
