#include "text/hash.h"

uint64_t Fnv1aHash(std::string_view bytes) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

std::string Fnv1aDigest(std::string_view bytes) {
  static const char kHexDigits[] = "0123456789abcdef";
  const uint64_t hash = Fnv1aHash(bytes);
  std::string digest(16, '0');
  for (int i = 0; i < 16; ++i) digest[15 - i] = kHexDigits[(hash >> (4 * i)) & 0xF];
  return digest;
}
