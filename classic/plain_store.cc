#include "classic/plain_store.h"

#include "account/number_text.h"

namespace classic {
namespace {

// The plain file shares the current edition's syntax of three decimal
// lines in the order balance, account number, password; only the meaning
// of the numbers differs. Its text helpers are reused with the plain values.
account::StoredNumbers AsLines(const account::PlainNumbers& numbers) {
  account::StoredNumbers lines;
  lines.Balance_Enc = numbers.Balance;
  lines.AccNum_Enc = numbers.AccNum;
  lines.Pass_Enc = numbers.Pass;
  return lines;
}

}  // namespace

bool IsDigitText(const std::string& acc) {
  for (char c : acc) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string FormatPlainFile(const account::PlainNumbers& numbers) {
  return account::FormatAccountFile(AsLines(numbers));
}

std::optional<account::PlainNumbers> ParsePlainFile(std::string_view text) {
  const std::optional<account::StoredNumbers> lines = account::ParseAccountFile(text);
  if (!lines) return std::nullopt;
  account::PlainNumbers numbers;
  numbers.Balance = lines->Balance_Enc;
  numbers.AccNum = lines->AccNum_Enc;
  numbers.Pass = lines->Pass_Enc;
  return numbers;
}

std::optional<account::PlainNumbers> ReadPlainFile(const std::string& acc) {
  if (!IsDigitText(acc)) return std::nullopt;
  const std::optional<std::string> text = account::ReadAccountText(acc);
  if (!text) return std::nullopt;
  return ParsePlainFile(*text);
}

bool WritePlainFile(const std::string& acc, const account::PlainNumbers& numbers) {
  return account::RewriteAccountFile(acc, FormatPlainFile(numbers));
}

platform::CreateResult CreatePlainFile(const std::string& acc,
                                       const account::PlainNumbers& numbers) {
  return platform::CreateNewFile(account::AccountFileName(acc), FormatPlainFile(numbers),
                                 platform::Access::kOwnerOnly);
}

}  // namespace classic
