#include "classic/XOR.h"

#include <cstdint>

std::string XOR(std::string value, std::string key) {
  std::string retval = value;
  // Without a key byte there is nothing to combine with.
  if (key.empty()) return retval;
  const uint16_t klen = static_cast<uint16_t>(key.size());
  const uint16_t vlen = static_cast<uint16_t>(value.size());
  uint16_t k = 0;
  uint16_t v = 0;
  while (v < vlen) {
    retval[v] = static_cast<char>(value[v] ^ key[k]);
    ++k;
    // A key of exactly 65536 bytes has klen 0: k then wraps by itself.
    if (k == klen) k = 0;
    ++v;
  }
  return retval;
}
