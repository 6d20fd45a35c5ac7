// Fuzz target: Base64 over any bytes. Encoding any bytes decodes back to
// them; decoding any text gives bytes whose encoding decodes to the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "classic/base64.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string encoded = base64_encode(data, static_cast<uint32_t>(size));
  Require(base64_decode(encoded) == bytes);
  const std::string decoded = base64_decode(bytes);
  const std::string again = base64_encode(reinterpret_cast<const unsigned char*>(decoded.data()),
                                          static_cast<uint32_t>(decoded.size()));
  Require(base64_decode(again) == decoded);
  return 0;
}
