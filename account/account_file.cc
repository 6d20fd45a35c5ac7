#include "account/account_file.h"

#include <cctype>
#include <cstddef>
#include <memory>

#include "account/number_text.h"
#include "account/pending_deposit.h"
#include "platform/decimal.h"

namespace account {
namespace {

constexpr size_t kAccountValueLength = 5;

// One number of the file, as a formatted stream read takes it.
bool ScanInt(std::string_view text, size_t* pos, int32_t* value) {
  return platform::ScanDecimal(text, pos, platform::Overflow::kFail, value);
}

}  // namespace

AccountNumbers Encrypt(const AccountNumbers& plain) {
  AccountNumbers stored;
  stored.AccNum = plain.AccNum ^ plain.Pass;
  stored.Pass = plain.Pass ^ kMask;
  stored.Balance = plain.Balance ^ plain.Pass;
  return stored;
}

AccountNumbers Decrypt(const AccountNumbers& stored, int32_t pass) {
  AccountNumbers plain;
  plain.AccNum = stored.AccNum ^ pass;
  plain.Pass = stored.Pass ^ kMask;
  plain.Balance = stored.Balance ^ plain.Pass;
  return plain;
}

bool PasswordMatches(const AccountNumbers& stored, int32_t pass) {
  return (pass ^ kMask) == stored.Pass;
}

std::string AccountFileName(const std::string& acc) { return acc + ".zb"; }

std::string FormatAccountFile(const AccountNumbers& stored) {
  return std::to_string(stored.Balance) + "\n" + std::to_string(stored.AccNum) +
         "\n" + std::to_string(stored.Pass) + "\n";
}

std::optional<AccountNumbers> ParseAccountFile(std::string_view text) {
  AccountNumbers stored;
  size_t pos = 0;
  if (!ScanInt(text, &pos, &stored.Balance) || !ScanInt(text, &pos, &stored.AccNum) ||
      !ScanInt(text, &pos, &stored.Pass)) {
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

std::optional<AccountNumbers> ReadAccountFile(const std::string& acc) {
  const std::optional<std::string> text = ReadAccountText(acc);
  if (!text) return std::nullopt;
  return ParseAccountFile(*text);
}

bool AccountFileExists(const std::string& acc) {
  return platform::LookUp(AccountFileName(acc)) != platform::Entry::kMissing;
}

uint64_t AccountLockSlot(const std::string& acc) {
  // The slots after the folder lock's, by length and then by value: every
  // value of one to five digits has its own.
  uint64_t slot = 1;
  uint64_t shorter_values = 1;
  for (size_t length = 1; length < acc.size(); ++length) {
    shorter_values *= 10;
    slot += shorter_values;
  }
  return slot + static_cast<uint64_t>(digitValue(acc));
}

namespace {

std::unique_ptr<platform::Lock> TakeAccountLock(const std::string& acc) {
  return platform::Lock::Take(AccountLockSlot(acc), platform::Lock::Wait::kYes);
}

bool ReplaceAccountText(const std::string& acc, std::string_view text) {
  return platform::ReplaceFile(AccountFileName(acc), text, platform::Access::kOwnerOnly);
}

}  // namespace

platform::CreateResult CreateAccountText(const std::string& acc, std::string_view text) {
  const std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc);
  if (!lock) return platform::CreateResult::kFailed;
  return platform::CreateNewFile(AccountFileName(acc), text, platform::Access::kOwnerOnly);
}

platform::CreateResult CreateAccountFile(const std::string& acc, const AccountNumbers& stored) {
  return CreateAccountText(acc, FormatAccountFile(stored));
}

bool RewriteAccountFile(const std::string& acc, std::string_view text) {
  const std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc);
  return lock && platform::LookUp(AccountFileName(acc)) == platform::Entry::kRegularFile &&
         ReplaceAccountText(acc, text);
}

std::unique_ptr<LockedAccount> LockedAccount::Open(const std::string& acc, UpdateResult* failure) {
  std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc);
  if (!lock) {
    *failure = UpdateResult::kFailed;
    return nullptr;
  }
  const std::optional<AccountNumbers> stored = ReadAccountFile(acc);
  if (!stored) {
    *failure = UpdateResult::kNoAccount;
    return nullptr;
  }
  std::unique_ptr<LockedAccount> account(new LockedAccount(std::move(lock), acc, *stored));
  // A deposit's credit cut short is finished before anything else changes.
  if (!ResolveDeposits(*account)) {
    *failure = UpdateResult::kFailed;
    return nullptr;
  }
  return account;
}

LockedAccount::LockedAccount(std::unique_ptr<platform::Lock> lock, std::string acc,
                             AccountNumbers stored)
    : lock_(std::move(lock)), acc_(std::move(acc)), stored_(stored) {}

bool LockedAccount::Write(const AccountNumbers& stored) {
  if (!ReplaceAccountText(acc_, FormatAccountFile(stored))) return false;
  stored_ = stored;
  return true;
}

UpdateResult UpdateAccountFile(const std::string& acc,
                               const std::function<bool(AccountNumbers*)>& change) {
  UpdateResult failure = UpdateResult::kFailed;
  const std::unique_ptr<LockedAccount> account = LockedAccount::Open(acc, &failure);
  if (!account) return failure;
  AccountNumbers stored = account->stored();
  if (!change(&stored)) return UpdateResult::kDeclined;
  return account->Write(stored) ? UpdateResult::kWritten : UpdateResult::kFailed;
}

}  // namespace account
