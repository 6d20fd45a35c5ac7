/*
 * Changes account files under one lock per account and credits pending deposits through a journal.
 * LockedAccount::Open takes the lock, reads the numbers and lets ReadDeposits sort the deposit
 * files into waiting ones, kept in pending_, and half-made credits, which go to FinishCredit.
 * Record and Credit then work on that state, and Write brings stored_ into line with the file.
 * UpdateAccountFile wraps this for a single change, while UpdateAccountText takes the same lock
 * but neither reads nor finishes deposits.
 */
#include "account/account_store.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/folder.h"
#include "text/number_text.h"

namespace account {
namespace {

// A deposit's record is a few short lines; anything longer is not one.
constexpr uint64_t kMaxDepositFileSize = 4096;
// Deposits of one account due at the same moment differ only in the number at the end of their
// names, 0 to 999.
constexpr int kMostNamesTried = 1000;

std::unique_ptr<platform::Lock> TakeAccountLock(const std::string& acc) {
  return platform::Lock::Take(AccountLockSlot(acc), platform::Lock::Wait::kYes);
}

bool ReplaceAccountText(const std::string& acc, std::string_view text) {
  return platform::ReplaceFile(AccountFileName(acc), text, platform::Access::kOwnerOnly);
}

bool WriteDeposit(const std::string& name, const PendingDeposit& deposit) {
  return platform::ReplaceFile(name, FormatPendingDeposit(deposit), platform::Access::kOwnerOnly);
}

}  // namespace

uint64_t AccountLockSlot(const std::string& acc) {
  // The slots after the folder lock's, by length and then by value: every
  // value of one to five digits has its own.
  uint64_t slot = 1;
  uint64_t shorter_values = 1;
  // One-digit values take slots 1 to 10, two-digit ones 11 to 110 and so on. "123" gets 111 + 123
  // = 234 and "00123" gets 11111 + 123 = 11234, so leading zeros count.
  for (size_t length = 1; length < acc.size(); ++length) {
    shorter_values *= 10;
    slot += shorter_values;
  }
  return slot + static_cast<uint64_t>(digitValue(acc));
}

platform::CreateResult CreateAccountText(const std::string& acc, std::string_view text) {
  const std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc);
  if (!lock) return platform::CreateResult::kFailed;
  return platform::CreateNewFile(AccountFileName(acc), text, platform::Access::kOwnerOnly);
}

platform::CreateResult CreateAccountFile(const std::string& acc, const AccountNumbers& stored) {
  return CreateAccountText(acc, FormatAccountFile(stored));
}

std::optional<uint64_t> AccountGuardOf(const std::string& path) {
  // Without a dot, find gives npos and substr the whole path, which then fails the comparison with
  // the ".zb" name. Comparing the full name also keeps longer ones such as "12345.zb.old" from
  // passing as account files.
  const std::string acc = path.substr(0, path.find('.'));
  if (IsAccountValue(acc) && path == AccountFileName(acc)) return AccountLockSlot(acc);
  const std::optional<DepositName> named = ParseDepositName(path);
  if (named) return AccountLockSlot(named->acc);
  return std::nullopt;
}

std::unique_ptr<LockedAccount> LockedAccount::Open(const std::string& acc, UpdateResult* failure) {
  std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc);
  if (!lock) {
    *failure = UpdateResult::kFailed;
    return nullptr;
  }
  // Read only once the lock is held; numbers read earlier could be replaced by another holder
  // before the change.
  const std::optional<AccountNumbers> stored = ReadAccountFile(acc);
  if (!stored) {
    *failure = UpdateResult::kNoAccount;
    return nullptr;
  }
  std::unique_ptr<LockedAccount> account(new LockedAccount(std::move(lock), acc, *stored));
  // A deposit's credit cut short is finished before anything else changes.
  if (!account->ReadDeposits()) {
    *failure = UpdateResult::kFailed;
    return nullptr;
  }
  return account;
}

LockedAccount::LockedAccount(std::unique_ptr<platform::Lock> lock, std::string acc,
                             AccountNumbers stored)
    : lock_(std::move(lock)), acc_(std::move(acc)), stored_(stored) {}

bool LockedAccount::ReadDeposits() {
  // Without the list, a credit cut short could be missed and the account
  // changed on top of it.
  const std::optional<std::vector<std::string>> names =
      platform::FolderEntries(DepositNamePrefix(acc_));
  if (!names) return false;
  for (const std::string& name : *names) {
    const std::optional<DepositName> named = ParseDepositName(name);
    if (!named || named->acc != acc_) continue;
    std::string text;
    if (platform::ReadFile(name, kMaxDepositFileSize, &text) != platform::ReadResult::kRead) {
      continue;
    }
    const std::optional<PendingDeposit> record = ParsePendingDeposit(text);
    if (!record || record->acc != acc_ || record->due != named->due) {
      platform::RenameFile(name, name + kDamagedSuffix);
      continue;
    }
    if (record->state == PendingDeposit::State::kPending) {
      pending_[name] = *record;
    } else if (!FinishCredit(name, *record)) {
      return false;
    }
  }
  return true;
}

bool LockedAccount::FinishCredit(const std::string& name, const PendingDeposit& applying) {
  // Numbers that do not add up, or an account that holds neither, were
  // changed by something that knew nothing of the deposit: left as found
  // rather than written into the account or credited twice.
  if (!CreditAddsUp(applying)) return true;
  // Write updates stored_, so the next line also holds after a repair. With 5000 before and 5100
  // after, a file at 5000 is written and the record removed, one at 5100 only loses the record,
  // and one at 7000 keeps it.
  if (stored_ == applying.before && !Write(applying.after)) return false;
  if (stored_ == applying.after) platform::RemoveFile(name);
  return true;
}

bool LockedAccount::Write(const AccountNumbers& stored) {
  if (!ReplaceAccountText(acc_, FormatAccountFile(stored))) return false;
  // Set only after the file was replaced, so a failed write leaves stored_ showing what is on
  // file.
  stored_ = stored;
  return true;
}

bool LockedAccount::Record(int32_t amount, int64_t due, std::string* name) {
  PendingDeposit deposit;
  deposit.acc = acc_;
  deposit.amount = amount;
  deposit.due = due;
  deposit.pass_enc = stored_.Pass;
  const std::string text = FormatPendingDeposit(deposit);
  for (int n = 0; n < kMostNamesTried; ++n) {
    *name = FormatDepositName(acc_, due, n);
    // CreateNewFile reports a taken name instead of replacing it, so the loop moves on to the next
    // number; any other failure ends it at once.
    switch (platform::CreateNewFile(*name, text, platform::Access::kOwnerOnly)) {
      case platform::CreateResult::kCreated: pending_[*name] = deposit; return true;
      case platform::CreateResult::kFailed: return false;
      case platform::CreateResult::kExists: break;
    }
  }
  return false;
}

LockedAccount::CreditResult LockedAccount::Credit(const std::string& name) {
  // Copied first, since erase destroys the entry; at throws for a name that is not pending. After
  // kFailed the deposit's file remains, but this object no longer lists it.
  const PendingDeposit deposit = pending_.at(name);
  pending_.erase(name);
  AccountNumbers plain = Decrypt(stored_, stored_.Pass ^ kMask);
  // Summed in 64 bits: 2147483600 + 100 gives 2147483700, which is refused rather than wrapped. A
  // negative amount is refused too, so an accepted sum cannot fall below the 32-bit range.
  const int64_t sum = int64_t{plain.Balance} + deposit.amount;
  if (deposit.pass_enc != stored_.Pass || deposit.amount < 0 ||
      sum > std::numeric_limits<int32_t>::max()) {
    platform::RemoveFile(name);
    return CreditResult::kRefused;
  }
  PendingDeposit applying = deposit;
  applying.state = PendingDeposit::State::kApplying;
  applying.before = stored_;
  plain.Balance = static_cast<int32_t>(sum);
  applying.after = Encrypt(plain);
  // A program stopped after either write leaves a record that the next
  // holder of the lock finishes; one that failed leaves the deposit for the
  // next start.
  if (!WriteDeposit(name, applying) || !Write(applying.after)) return CreditResult::kFailed;
  platform::RemoveFile(name);
  return CreditResult::kCredited;
}

UpdateResult UpdateAccountFile(const std::string& acc,
                               const std::function<bool(AccountNumbers*)>& change) {
  UpdateResult failure = UpdateResult::kFailed;
  const std::unique_ptr<LockedAccount> account = LockedAccount::Open(acc, &failure);
  if (!account) return failure;
  // |change| works on a copy, so declining leaves the account as Open left it, including credits
  // that Open finished.
  AccountNumbers stored = account->stored();
  if (!change(&stored)) return UpdateResult::kDeclined;
  return account->Write(stored) ? UpdateResult::kWritten : UpdateResult::kFailed;
}

platform::TemporaryGuard TemporaryGuardOf(std::vector<std::string> folder_files) {
  // The list moves into the guard, which outlives this call.
  return [folder_files = std::move(folder_files)](const std::string& path) {
    const bool folder_file =
        std::find(folder_files.begin(), folder_files.end(), path) != folder_files.end();
    return folder_file ? std::optional<uint64_t>(platform::kFolderLockSlot) : AccountGuardOf(path);
  };
}

UpdateResult UpdateAccountText(const std::string& acc,
                               const std::function<bool(std::string*)>& change) {
  const std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc);
  if (!lock) return UpdateResult::kFailed;
  std::optional<std::string> text = ReadAccountText(acc, /*text=*/true);
  if (!text) return UpdateResult::kNoAccount;
  if (!change(&*text)) return UpdateResult::kDeclined;
  return ReplaceAccountText(acc, *text) ? UpdateResult::kWritten : UpdateResult::kFailed;
}

}  // namespace account
