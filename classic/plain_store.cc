#include "classic/plain_store.h"

#include "account/account_store.h"
#include "text/number_text.h"

namespace classic {
bool IsDigitText(const std::string& acc) {
  for (char c : acc) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string FormatPlainFile(const account::AccountNumbers& numbers) {
  return account::FormatAccountFile(numbers);
}

// The plain file shares the current edition's syntax of three decimal
// lines in the order balance, account number, password; only the meaning
// of the numbers differs, so its text helpers hold the plain values.
std::optional<account::AccountNumbers> ParsePlainFile(std::string_view text) {
  return account::ParseAccountFile(text);
}

std::optional<account::AccountNumbers> ReadPlainFile(const std::string& acc,
                                                     platform::Status* status) {
  if (!IsDigitText(acc)) return std::nullopt;
  const std::optional<std::string> text = account::ReadAccountText(acc, false, status);
  if (!text) return std::nullopt;
  return ParsePlainFile(*text);
}

account::UpdateResult UpdatePlainFile(const std::string& acc,
                                      const std::function<bool(account::AccountNumbers*)>& change,
                                      platform::Status* status) {
  if (!IsDigitText(acc)) return account::UpdateResult::kNoAccount;
  return account::UpdateAccountRecord<account::AccountNumbers>(acc, ParsePlainFile, FormatPlainFile,
                                                               change, status);
}

platform::CreateResult CreatePlainFile(const std::string& acc,
                                       const account::AccountNumbers& numbers,
                                       platform::Status* status) {
  return account::CreateAccountText(acc, FormatPlainFile(numbers), status);
}

}  // namespace classic
