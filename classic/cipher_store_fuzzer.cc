// Fuzz target: the text-cipher store's reader against its writer. Any bytes
// as a file: what the reader accepts formats back to bytes that read to the
// same fields. The first twelve bytes as three numbers: their scrambled file
// reads back to the same fields, which the password's text unscrambles to
// the same numbers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "classic/cipher_store.h"
#include "text/number_text.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Same(const classic::ScrambledFields& a, const classic::ScrambledFields& b) {
  return a.Balance_Enc == b.Balance_Enc && a.AccNum_Enc == b.AccNum_Enc && a.Pass_Enc == b.Pass_Enc;
}

void CheckWriter(const uint8_t* data, size_t size) {
  if (size < 12) return;
  account::AccountNumbers numbers;
  std::memcpy(&numbers.Balance, data, 4);
  std::memcpy(&numbers.AccNum, data + 4, 4);
  std::memcpy(&numbers.Pass, data + 8, 4);
  const classic::ScrambledFields fields = classic::ScrambleAccount(numbers);
  const std::optional<classic::ScrambledFields> back =
      classic::ParseCipherFile(classic::FormatCipherFile(fields));
  Require(back && Same(*back, fields));
  const std::string pwd = int2Str(numbers.Pass);
  Require(classic::PasswordMatches(*back, pwd));
  const account::AccountNumbers plain = classic::UnscrambleAccount(*back, pwd);
  Require(plain.Balance == numbers.Balance && plain.AccNum == numbers.AccNum &&
          plain.Pass == numbers.Pass);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<classic::ScrambledFields> parsed = classic::ParseCipherFile(bytes);
  if (parsed) {
    const std::optional<classic::ScrambledFields> again =
        classic::ParseCipherFile(classic::FormatCipherFile(*parsed));
    Require(again && Same(*again, *parsed));
  }
  CheckWriter(data, size);
  return 0;
}
