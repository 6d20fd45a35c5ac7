// Fuzz target: the account file reader against its writer and against the
// formatted stream read that it stands for.
//
// Any bytes as a file: the reader accepts exactly what three formatted
// reads of 32-bit integers accept, with the same numbers, and what it
// accepts formats to a text that reads back to the same numbers. The first
// twelve bytes as three numbers: their file text reads back to them, also
// with the rest of the bytes appended as a further line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "account/account_file.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::optional<account::AccountNumbers> StreamRead(const std::string& text) {
  std::istringstream in(text);
  account::AccountNumbers stored;
  if (!(in >> stored.Balance >> stored.AccNum >> stored.Pass)) return std::nullopt;
  return stored;
}

void CheckReader(const std::string& text) {
  const std::optional<account::AccountNumbers> parsed = account::ParseAccountFile(text);
  const std::optional<account::AccountNumbers> streamed = StreamRead(text);
  Require(parsed.has_value() == streamed.has_value());
  if (!parsed) return;
  Require(*parsed == *streamed);
  const std::optional<account::AccountNumbers> again =
      account::ParseAccountFile(account::FormatAccountFile(*parsed));
  Require(again && *again == *parsed);
}

void CheckWriter(const uint8_t* data, size_t size) {
  account::AccountNumbers stored;
  if (size < 3 * sizeof(int32_t)) return;
  std::memcpy(&stored.Balance, data, sizeof(int32_t));
  std::memcpy(&stored.AccNum, data + 4, sizeof(int32_t));
  std::memcpy(&stored.Pass, data + 8, sizeof(int32_t));
  const std::string text = account::FormatAccountFile(stored);
  const std::optional<account::AccountNumbers> back = account::ParseAccountFile(text);
  Require(back && *back == stored);
  const std::string rest(reinterpret_cast<const char*>(data) + 12, size - 12);
  const std::optional<account::AccountNumbers> followed = account::ParseAccountFile(text + rest);
  Require(followed && *followed == stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckReader(std::string(reinterpret_cast<const char*>(data), size));
  CheckWriter(data, size);
  return 0;
}
