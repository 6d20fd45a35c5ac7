// Fuzz target: the banner over any "zAd.ad".
//
// The first byte picks the slot. The customer slot shows the file's lines
// as they are, each "\r" before a line feed taken off, each line followed by
// "\n", and the piece after the last line end as one more line (an empty
// one after a final line end). Every other slot shows its built-in
// advertisement and leaves the file unread.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "screens/banner.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string ExpectedCustomerAdvert(const std::string& file) {
  std::string shown;
  size_t start = 0;
  for (;;) {
    const size_t end = file.find('\n', start);
    std::string line = file.substr(start, end == std::string::npos ? end : end - start);
    if (end == std::string::npos) return shown + line + "\n";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    shown += line + "\n";
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int slot = data[0] % kBannerSlots + 1;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::istringstream in(file);
  std::ostringstream out;
  WriteBanner(out, slot, &in);
  if (slot == kCustomerSlot) {
    Require(out.str() == ExpectedCustomerAdvert(file));
    return 0;
  }
  std::ostringstream builtin;
  WriteFramed(builtin, kBannerFrame, AdvertLines(slot));
  Require(out.str() == builtin.str());
  Require(in.tellg() == 0);
  return 0;
}
