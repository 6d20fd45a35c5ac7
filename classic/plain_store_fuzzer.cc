// Fuzz target: the plain store's reader against its writer. Any bytes as
// the file of an account: what the reader accepts carries that account's
// number and formats to a text that reads back the same. The first twelve
// bytes as three numbers: their file text reads back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "account/number_text.h"
#include "classic/plain_store.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Same(const account::PlainNumbers& a, const account::PlainNumbers& b) {
  return a.AccNum == b.AccNum && a.Pass == b.Pass && a.Balance == b.Balance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 13) return 0;
  account::PlainNumbers numbers;
  std::memcpy(&numbers.Balance, data, 4);
  std::memcpy(&numbers.AccNum, data + 4, 4);
  std::memcpy(&numbers.Pass, data + 8, 4);
  const std::string acc = int2Str(numbers.AccNum);
  const std::optional<account::PlainNumbers> back =
      classic::ParsePlainFile(classic::FormatPlainFile(numbers), acc);
  Require(back && Same(*back, numbers));

  // The rest as the file of an account of up to six digits.
  const std::string typed = std::to_string(data[12] * 397 % 100000);
  const std::string text(reinterpret_cast<const char*>(data) + 13, size - 13);
  const std::optional<account::PlainNumbers> parsed = classic::ParsePlainFile(text, typed);
  if (!parsed) return 0;
  Require(parsed->AccNum == digitValue(typed));
  const std::optional<account::PlainNumbers> again =
      classic::ParsePlainFile(classic::FormatPlainFile(*parsed), typed);
  Require(again && Same(*again, *parsed));
  return 0;
}
