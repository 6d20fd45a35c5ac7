// Fuzz target: the plain store's reader against its writer. Any bytes as
// an account file: what the reader accepts formats to a text that reads
// back the same. The first twelve bytes as three numbers: their file text
// reads back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "classic/plain_store.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Same(const account::AccountNumbers& a, const account::AccountNumbers& b) {
  return a.AccNum == b.AccNum && a.Pass == b.Pass && a.Balance == b.Balance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  account::AccountNumbers numbers;
  std::memcpy(&numbers.Balance, data, 4);
  std::memcpy(&numbers.AccNum, data + 4, 4);
  std::memcpy(&numbers.Pass, data + 8, 4);
  const std::optional<account::AccountNumbers> back =
      classic::ParsePlainFile(classic::FormatPlainFile(numbers));
  Require(back && Same(*back, numbers));

  // The rest as an account file.
  const std::string text(reinterpret_cast<const char*>(data) + 12, size - 12);
  const std::optional<account::AccountNumbers> parsed = classic::ParsePlainFile(text);
  if (!parsed) return 0;
  const std::optional<account::AccountNumbers> again =
      classic::ParsePlainFile(classic::FormatPlainFile(*parsed));
  Require(again && Same(*again, *parsed));
  return 0;
}
