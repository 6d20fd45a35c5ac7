#include "account/pending_deposit.h"

#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "account/account_store.h"
#include "account/deposit_record.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace account {
namespace {

// The accounts that have a deposit falling due at |now| or earlier, by the
// names of the deposits' files.
std::set<std::string> AccountsWithDueDeposits(const std::vector<std::string>& names, int64_t now) {
  std::set<std::string> accounts;
  for (const std::string& name : names) {
    const std::optional<DepositName> named = ParseDepositName(name);
    if (named && named->due <= now) accounts.insert(named->acc);
  }
  return accounts;
}

// SettleDueDeposits with |names|, the folder's names.
void SettleDueIn(const std::vector<std::string>& names, int64_t now) {
  for (const std::string& acc : AccountsWithDueDeposits(names, now)) {
    UpdateResult failure = UpdateResult::kFailed;
    const std::unique_ptr<LockedAccount> account = LockedAccount::Open(acc, &failure);
    if (!account) continue;
    // First the names: each credit takes its deposit off the account's list.
    std::vector<std::string> due;
    for (const auto& [name, deposit] : account->pending()) {
      if (deposit.due <= now) due.push_back(name);
    }
    for (const std::string& name : due) account->Credit(name);
  }
}

}  // namespace

RecordResult RecordPendingDeposit(const std::string& acc, int32_t amount, int64_t delay_seconds,
                                  std::string* name) {
  if (!IsAccountValue(acc)) return RecordResult::kFailed;
  UpdateResult failure = UpdateResult::kFailed;
  const std::unique_ptr<LockedAccount> account = LockedAccount::Open(acc, &failure);
  if (!account) return RecordResult::kFailed;
  const AccountNumbers& stored = account->stored();
  int64_t total = int64_t{Decrypt(stored, stored.Pass ^ kMask).Balance} + amount;
  for (const auto& [name, deposit] : account->pending()) total += deposit.amount;
  if (total > std::numeric_limits<int32_t>::max()) return RecordResult::kTooLarge;
  // Due after its delay from the moment it can be written, not from before
  // the wait for the lock.
  const int64_t due = platform::SecondsSinceEpoch() + delay_seconds;
  return account->Record(amount, due, name) ? RecordResult::kRecorded : RecordResult::kFailed;
}

void SettleDueDeposits(int64_t now) {
  const std::optional<std::vector<std::string>> names = platform::FolderEntries();
  if (names) SettleDueIn(*names, now);
}

void StartUp(int64_t now, std::vector<std::string> folder_files) {
  const std::optional<std::vector<std::string>> names = platform::FolderEntries();
  if (!names) return;
  platform::RemoveStaleTemporaries(*names, TemporaryGuardOf(std::move(folder_files)));
  SettleDueIn(*names, now);
}

void SettleDeposit(const std::string& name) {
  const std::optional<DepositName> named = ParseDepositName(name);
  if (!named) return;
  UpdateResult failure = UpdateResult::kFailed;
  const std::unique_ptr<LockedAccount> account = LockedAccount::Open(named->acc, &failure);
  if (!account) return;
  if (account->pending().count(name) != 0) account->Credit(name);
}

}  // namespace account
