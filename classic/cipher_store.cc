#include "classic/cipher_store.h"

#include <cstddef>

#include "account/account_store.h"
#include "classic/XOR.h"
#include "classic/base64.h"
#include "text/number_text.h"

namespace classic {
namespace {

constexpr size_t kGroupSize = 4;
constexpr size_t kLongestField = 16;

std::string Encode(const std::string& text) {
  return base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<uint32_t>(text.size()));
}

// The length of the line end that begins at |pos|: 1 for "\n", 2 for
// "\r\n", 0 for none.
size_t LineEndAt(std::string_view bytes, size_t pos) {
  if (pos < bytes.size() && bytes[pos] == '\n') return 1;
  if (pos + 1 < bytes.size() && bytes[pos] == '\r' && bytes[pos + 1] == '\n') return 2;
  return 0;
}

// Whether |byte| can stand in a scrambled field.
bool IsFieldByte(char byte) {
  const unsigned char b = static_cast<unsigned char>(byte);
  return b <= 0x1F || (b >= 0x40 && b <= 0x7F);
}

// Takes the field that begins at |*pos| and its line end.
bool TakeField(std::string_view bytes, size_t* pos, std::string* field) {
  for (size_t length = kGroupSize; length <= kLongestField; length += kGroupSize) {
    const size_t line_end = LineEndAt(bytes, *pos + length);
    if (line_end == 0) continue;
    const std::string_view candidate = bytes.substr(*pos, length);
    for (char byte : candidate) {
      if (!IsFieldByte(byte)) return false;
    }
    field->assign(candidate);
    *pos += length + line_end;
    return true;
  }
  return false;
}

// Takes the line that begins at |*pos| and its line end; false when there
// is no line end or the line holds one of the bytes 0x09 to 0x0D.
bool TakeLine(std::string_view bytes, size_t* pos, std::string* line) {
  const size_t feed = bytes.find('\n', *pos);
  if (feed == std::string_view::npos) return false;
  size_t end = feed;
  if (end > *pos && bytes[end - 1] == '\r') --end;
  const std::string_view text = bytes.substr(*pos, end - *pos);
  for (char byte : text) {
    if (byte >= '\t' && byte <= '\r') return false;
  }
  line->assign(text);
  *pos = feed + 1;
  return true;
}

// The three fields of |bytes| as |take| cuts them, followed by nothing.
std::optional<ScrambledFields> TakeThree(std::string_view bytes,
                                         bool (*take)(std::string_view, size_t*, std::string*)) {
  ScrambledFields fields;
  size_t pos = 0;
  if (!take(bytes, &pos, &fields.Balance_Enc) || !take(bytes, &pos, &fields.AccNum_Enc) ||
      !take(bytes, &pos, &fields.Pass_Enc) || pos != bytes.size()) {
    return std::nullopt;
  }
  return fields;
}

}  // namespace

std::string ScrambleNumber(int32_t number, const std::string& key) {
  return XOR(Encode(int2Str(number)), key);
}

int32_t UnscrambleNumber(const std::string& field, const std::string& key) {
  return digitValue(base64_decode(XOR(field, key)));
}

ScrambledFields ScrambleAccount(const account::AccountNumbers& numbers) {
  const std::string key = int2Str(numbers.Pass);
  ScrambledFields fields;
  fields.AccNum_Enc = ScrambleNumber(numbers.AccNum, key);
  fields.Pass_Enc = ScrambleNumber(numbers.Pass, key);
  fields.Balance_Enc = ScrambleNumber(numbers.Balance, key);
  return fields;
}

account::AccountNumbers UnscrambleAccount(const ScrambledFields& fields, const std::string& pwd) {
  account::AccountNumbers numbers;
  numbers.AccNum = UnscrambleNumber(fields.AccNum_Enc, pwd);
  numbers.Pass = UnscrambleNumber(fields.Pass_Enc, pwd);
  numbers.Balance = UnscrambleNumber(fields.Balance_Enc, pwd);
  return numbers;
}

std::string ScramblePassword(const std::string& pwd) { return XOR(Encode(pwd), pwd); }

bool PasswordMatches(const ScrambledFields& fields, const std::string& pwd) {
  return fields.Pass_Enc == ScramblePassword(pwd);
}

std::string FormatCipherFile(const ScrambledFields& fields) {
  return fields.Balance_Enc + "\n" + fields.AccNum_Enc + "\n" + fields.Pass_Enc + "\n";
}

std::optional<ScrambledFields> ParseCipherFile(std::string_view bytes) {
  std::optional<ScrambledFields> framed = TakeThree(bytes, TakeField);
  if (framed) return framed;
  return TakeThree(bytes, TakeLine);
}

std::optional<ScrambledFields> ReadCipherFile(const std::string& acc, platform::Status* status) {
  // Text mode, as the file is written: where the platform writes CR LF for
  // every line feed, reading in text mode gives each field's bytes back.
  const std::optional<std::string> bytes = account::ReadAccountText(acc, /*text=*/true, status);
  if (!bytes) return std::nullopt;
  return ParseCipherFile(*bytes);
}

account::UpdateResult UpdateCipherFile(const std::string& acc,
                                       const std::function<bool(ScrambledFields*)>& change,
                                       platform::Status* status) {
  return account::UpdateAccountRecord<ScrambledFields>(acc, ParseCipherFile, FormatCipherFile,
                                                       change, status);
}

platform::CreateResult CreateCipherFile(const std::string& acc, const ScrambledFields& fields,
                                        platform::Status* status) {
  return account::CreateAccountText(acc, FormatCipherFile(fields), status);
}

}  // namespace classic
