#include "account/account_file.h"

#include <cctype>
#include <cstddef>
#include <limits>
#include <memory>

#include "account/pending_deposit.h"

namespace account {
namespace {

constexpr size_t kAccountValueLength = 5;

// Scans one signed decimal integer as a formatted stream read does: white
// space skipped, an optional sign, at least one digit, within 32 bits.
bool ScanInt(std::string_view text, size_t* pos, int32_t* value) {
  size_t i = *pos;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits = i;
  int64_t magnitude = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (i == digits) return false;
  const int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value > std::numeric_limits<int32_t>::max()) return false;
  *value = static_cast<int32_t>(signed_value);
  *pos = i;
  return true;
}

}  // namespace

StoredNumbers Encrypt(const PlainNumbers& plain) {
  StoredNumbers stored;
  stored.AccNum_Enc = plain.AccNum ^ plain.Pass;
  stored.Pass_Enc = plain.Pass ^ kMask;
  stored.Balance_Enc = plain.Balance ^ plain.Pass;
  return stored;
}

PlainNumbers Decrypt(const StoredNumbers& stored, int32_t pass) {
  PlainNumbers plain;
  plain.AccNum = stored.AccNum_Enc ^ pass;
  plain.Pass = stored.Pass_Enc ^ kMask;
  plain.Balance = stored.Balance_Enc ^ plain.Pass;
  return plain;
}

std::string AccountFileName(const std::string& acc) { return acc + ".zb"; }

std::string FormatAccountFile(const StoredNumbers& stored) {
  return std::to_string(stored.Balance_Enc) + "\n" + std::to_string(stored.AccNum_Enc) +
         "\n" + std::to_string(stored.Pass_Enc) + "\n";
}

std::optional<StoredNumbers> ParseAccountFile(std::string_view text) {
  StoredNumbers stored;
  size_t pos = 0;
  if (!ScanInt(text, &pos, &stored.Balance_Enc) || !ScanInt(text, &pos, &stored.AccNum_Enc) ||
      !ScanInt(text, &pos, &stored.Pass_Enc)) {
    return std::nullopt;
  }
  return stored;
}

bool IsAccountValue(const std::string& acc) {
  if (acc.empty() || acc.size() > kAccountValueLength) return false;
  for (const char c : acc) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::optional<std::string> ReadAccountText(const std::string& acc, bool text) {
  std::string contents;
  if (platform::ReadFile(AccountFileName(acc), kMaxAccountFileSize, &contents, text) !=
      platform::ReadResult::kRead) {
    return std::nullopt;
  }
  return contents;
}

std::optional<StoredNumbers> ReadAccountFile(const std::string& acc) {
  const std::optional<std::string> text = ReadAccountText(acc);
  if (!text) return std::nullopt;
  return ParseAccountFile(*text);
}

bool AccountFileExists(const std::string& acc) {
  return platform::LookUp(AccountFileName(acc)) != platform::Entry::kMissing;
}

bool WriteAccountFile(platform::LockedFile& file, const StoredNumbers& stored) {
  return file.Replace(FormatAccountFile(stored), platform::Access::kOwnerOnly);
}

bool RewriteAccountFile(const std::string& acc, std::string_view text) {
  const std::unique_ptr<platform::LockedFile> file =
      platform::LockedFile::Open(AccountFileName(acc));
  return file && file->Replace(text, platform::Access::kOwnerOnly);
}

platform::CreateResult CreateAccountFile(const std::string& acc, const StoredNumbers& stored) {
  return platform::CreateNewFile(AccountFileName(acc), FormatAccountFile(stored),
                                 platform::Access::kOwnerOnly);
}

UpdateResult UpdateAccountFile(const std::string& acc,
                               const std::function<bool(StoredNumbers*)>& change) {
  const std::unique_ptr<platform::LockedFile> file =
      platform::LockedFile::Open(AccountFileName(acc));
  std::string text;
  if (!file || !file->ReadAll(&text, kMaxAccountFileSize)) return UpdateResult::kNoAccount;
  std::optional<StoredNumbers> stored = ParseAccountFile(text);
  if (!stored) return UpdateResult::kNoAccount;
  // A deposit's credit cut short is finished before anything else changes.
  if (!ResolveDeposits(acc, *file, &*stored)) return UpdateResult::kFailed;
  if (!change(&*stored)) return UpdateResult::kDeclined;
  return WriteAccountFile(*file, *stored) ? UpdateResult::kWritten : UpdateResult::kFailed;
}

}  // namespace account
