/*
 * Turns an account's three numbers into the text of its file and back. Encrypt and
 * FormatAccountFile make the text; ReadAccountFile gets the bytes through ReadAccountText and has
 * ParseAccountFile split them, and the numbers stay scrambled until Decrypt. No lock is taken
 * here, so a caller that reads, changes and replaces a file must hold the account's lock
 * throughout.
 */
#include "account/account_file.h"

#include <cctype>
#include <cstddef>

#include "platform/file.h"
#include "text/decimal.h"

namespace account {
namespace {

constexpr size_t kAccountValueLength = 5;

// One number of the file, as a formatted stream read takes it.
bool ScanInt(std::string_view text, size_t* pos, int32_t* value) {
  return text::ScanDecimal(text, pos, text::Overflow::kFail, value);
}

}  // namespace

AccountNumbers Encrypt(const AccountNumbers& plain) {
  AccountNumbers stored;
  // Number 123 with password 54321 is stored as 54346, and that password as 54321 ^ 0x5A = 54379.
  stored.AccNum = plain.AccNum ^ plain.Pass;
  stored.Pass = plain.Pass ^ kMask;
  stored.Balance = plain.Balance ^ plain.Pass;
  return stored;
}

AccountNumbers Decrypt(const AccountNumbers& stored, int32_t pass) {
  AccountNumbers plain;
  plain.AccNum = stored.AccNum ^ pass;
  plain.Pass = stored.Pass ^ kMask;
  // Uses the password recovered from the file, so |pass| affects AccNum alone; a mismatch is not
  // reported here, only by PasswordMatches.
  plain.Balance = stored.Balance ^ plain.Pass;
  return plain;
}

bool PasswordMatches(const AccountNumbers& stored, int32_t pass) {
  return (pass ^ kMask) == stored.Pass;
}

std::string AccountFileName(const std::string& acc) { return acc + ".zb"; }

std::string FormatAccountFile(const AccountNumbers& stored) {
  return std::to_string(stored.Balance) + "\n" + std::to_string(stored.AccNum) + "\n" +
         std::to_string(stored.Pass) + "\n";
}

std::optional<AccountNumbers> ParseAccountFile(std::string_view text) {
  AccountNumbers stored;
  size_t pos = 0;
  // The shared |pos| starts each read where the last one stopped, so this order must match
  // FormatAccountFile's. Text after the third number is ignored.
  if (!ScanInt(text, &pos, &stored.Balance) || !ScanInt(text, &pos, &stored.AccNum) ||
      !ScanInt(text, &pos, &stored.Pass)) {
    return std::nullopt;
  }
  return stored;
}

bool IsAccountValue(const std::string& acc) {
  if (acc.empty() || acc.size() > kAccountValueLength) return false;
  for (const char c : acc) {
    // isdigit is undefined for a negative char, hence the cast.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::optional<std::string> ReadAccountText(const std::string& acc, bool text,
                                           platform::Status* status) {
  std::string contents;
  if (platform::ReadFile(AccountFileName(acc), kMaxAccountFileSize, &contents, text, status) !=
      platform::ReadResult::kRead) {
    return std::nullopt;
  }
  return contents;
}

std::optional<AccountNumbers> ReadAccountFile(const std::string& acc, platform::Status* status) {
  const std::optional<std::string> text = ReadAccountText(acc, false, status);
  if (!text) return std::nullopt;
  return ParseAccountFile(*text);
}

bool AccountFileExists(const std::string& acc) {
  return platform::LookUp(AccountFileName(acc)) != platform::Entry::kMissing;
}

}  // namespace account
