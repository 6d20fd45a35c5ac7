// The FNV-1a hash, for digests that must be the same on every platform and
// machine: plain code, no call to the operating system.
#ifndef ZELB_TEXT_HASH_H_
#define ZELB_TEXT_HASH_H_

#include <cstdint>
#include <string>
#include <string_view>

// The 64-bit FNV-1a hash of |bytes|.
uint64_t Fnv1aHash(std::string_view bytes);

// The same as 16 lowercase hexadecimal digits.
std::string Fnv1aDigest(std::string_view bytes);

#endif  // ZELB_TEXT_HASH_H_
