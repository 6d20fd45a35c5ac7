#include "account/pending_deposit.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "account/deposit_record.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/operator_log.h"

namespace account {
namespace {

// What one listing of the folder shows of each account's journal.
struct JournalNames {
  std::vector<std::string> deposits;  // its pending deposits' names
  bool due = false;                   // one of them falls due
  bool other = false;                 // a credit cut short, or events owed
};

// The accounts of |names| with work for the start: deposits due at |now|,
// a credit cut short or events owed, each with the names of its deposits.
std::map<std::string, JournalNames> AccountsWithWork(const std::vector<std::string>& names,
                                                     int64_t now) {
  std::map<std::string, JournalNames> accounts;
  for (const std::string& name : names) {
    const std::optional<DepositName> named = ParseDepositName(name);
    if (named) {
      JournalNames& journal = accounts[named->acc];
      journal.deposits.push_back(name);
      journal.due = journal.due || named->due <= now;
      continue;
    }
    const std::string acc = name.substr(0, name.find('.'));
    if (IsAccountValue(acc) && (name == CreditFileName(acc) || name == OwedFileName(acc))) {
      accounts[acc].other = true;
    }
  }
  std::erase_if(accounts,
                [](const auto& entry) { return !entry.second.due && !entry.second.other; });
  return accounts;
}

// Credits the deposits of |account| due at |now| among |names|, a listing
// taken before the lock was held: the names are hints, and every deposit
// made since falls due later.
void CreditDue(LockedAccount& account, const std::vector<std::string>& names, int64_t now) {
  if (!account.ReadDeposits(&names)) {
    platform::Report(account.status());
    return;
  }
  // First the names: each credit takes its deposit off the account's list.
  std::vector<std::string> due;
  for (const auto& [name, deposit] : account.pending()) {
    if (deposit.due <= now) due.push_back(name);
  }
  for (const std::string& name : due) {
    const int32_t amount = account.pending().at(name).amount;
    switch (account.Credit(name)) {
      case LockedAccount::CreditResult::kCredited:
        // A deposit whose worker is gone, or a hand credit put on file:
        // the operator learns where it went.
        platform::ReportLine(name + ": deposit of " + std::to_string(amount) + " credited");
        break;
      case LockedAccount::CreditResult::kRefused: break;
      case LockedAccount::CreditResult::kFailed: platform::Report(account.status()); return;
    }
  }
}

}  // namespace

RecordResult RecordPendingDeposit(LockedAccount& account, OwedChange entry, int32_t amount,
                                  int64_t delay_seconds, std::string* name) {
  // A deposit that cannot be read, or one set aside just now, might be one
  // that the count must take in.
  bool set_aside = false;
  if (!account.ReadDeposits(nullptr, &set_aside) || set_aside) return RecordResult::kFailed;
  if (!FitsBesidePending(account.stored(), account.pending(), amount)) {
    return RecordResult::kTooLarge;
  }
  // Due after its delay from the moment it can be written, not from before
  // the wait for the lock.
  const int64_t due = platform::SecondsSinceEpoch() + delay_seconds;
  *name = account.FreeDepositName(due);
  if (name->empty()) return RecordResult::kFailed;
  entry.proof = OwedChange::Proof::kDeposit;
  entry.deposit = *name;
  const auto made =
      account.MakeChange(entry, [&] { return account.Record(*name, amount, due).ok(); });
  return made == LockedAccount::ChangeResult::kMade ? RecordResult::kRecorded
                                                    : RecordResult::kFailed;
}

std::optional<std::vector<std::string>> StartUp(int64_t now, Program program,
                                                const OwedEventWriter* writer) {
  platform::Status listed;
  std::optional<std::vector<std::string>> names = platform::FolderEntries("", &listed);
  if (!names) {
    platform::Report(listed);
    return std::nullopt;
  }
  RemoveStaleFiles(program, *names);
  const auto work = AccountsWithWork(*names, now);
  if (work.empty()) return names;
  for (const auto& [acc, journal] : work) {
    HoldFailure failure;
    const std::unique_ptr<LockedAccount> account = LockedAccount::Hold(acc, &failure, writer);
    platform::Report(failure.status);
    if (account && account->has_file()) CreditDue(*account, journal.deposits, now);
  }
  return std::nullopt;
}

void SettleDeposit(const std::string& name) {
  const std::optional<DepositName> named = ParseDepositName(name);
  if (!named) return;
  HoldFailure failure;
  const std::unique_ptr<LockedAccount> account = LockedAccount::Open(named->acc, &failure);
  if (!account) {
    platform::Report(failure.status);
    return;
  }
  const std::vector<std::string> names = {name};
  if (!account->ReadDeposits(&names)) {
    platform::Report(account->status());
    return;
  }
  if (account->pending().count(name) == 0) return;
  if (account->Credit(name) == LockedAccount::CreditResult::kFailed) {
    platform::Report(account->status());
  }
}

}  // namespace account
