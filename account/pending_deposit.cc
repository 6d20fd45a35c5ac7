#include "account/pending_deposit.h"

#include <charconv>
#include <limits>
#include <memory>
#include <vector>

#include "platform/folder.h"

namespace account {
namespace {

const char kPendingState[] = "pending";
const char kApplyingState[] = "applying";
const char kNameMark[] = ".pending-";
// A deposit's file is a few short lines; anything longer is not one.
constexpr uint64_t kMaxDepositFileSize = 4096;
constexpr int kMostNamesTried = 1000;

bool Same(const AccountNumbers& a, const AccountNumbers& b) {
  return a.Balance == b.Balance && a.AccNum == b.AccNum && a.Pass == b.Pass;
}

std::string NumbersLine(const AccountNumbers& stored) {
  return std::to_string(stored.Balance) + " " + std::to_string(stored.AccNum) + " " +
         std::to_string(stored.Pass) + "\n";
}

// A whole decimal number, nothing before or after it.
template <typename Number>
bool ParseNumber(std::string_view text, Number* value) {
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, *value);
  return !text.empty() && error == std::errc() && last == end;
}

// The lines of |text|, each with its line end taken off; a text whose last
// line has no line end gives none.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty() || text.back() != '\n') return lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// "<acc>.pending-": what the names of |acc|'s deposits start with.
std::string NamePrefix(const std::string& acc) { return acc + kNameMark; }

std::string DepositName(const std::string& acc, int64_t due, int n) {
  return NamePrefix(acc) + std::to_string(due) + "-" + std::to_string(n);
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsTemporaryName(const std::string& name) {
  return EndsWith(name, platform::kTemporarySuffix);
}

// The deposit in the file |name|; std::nullopt if it is gone or is not the
// file of a deposit to the account its name starts with.
std::optional<PendingDeposit> ReadDeposit(const std::string& name) {
  std::string text;
  if (platform::ReadFile(name, kMaxDepositFileSize, &text) != platform::ReadResult::kRead) {
    return std::nullopt;
  }
  std::optional<PendingDeposit> deposit = ParsePendingDeposit(text);
  if (!deposit) return std::nullopt;
  const std::string prefix = NamePrefix(deposit->acc);
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return deposit;
}

// The deposit files of |acc|, or of every account for an empty |acc|.
std::vector<std::string> DepositNames(const std::string& acc) {
  std::vector<std::string> names;
  for (std::string& name : platform::FolderEntries(acc.empty() ? "" : NamePrefix(acc))) {
    if (name.find(kNameMark) != std::string::npos && !IsTemporaryName(name)) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

// Removes the temporary files of deposits whose file never got its name.
// Deposits are written under their account's lock: with it held, none of
// the account's is half way.
void RemoveUnwrittenTemporaries() {
  for (const std::string& name : platform::FolderEntries()) {
    const size_t mark = name.find(kNameMark);
    if (mark == std::string::npos || !IsTemporaryName(name)) continue;
    const std::string acc = name.substr(0, mark);
    if (!IsAccountValue(acc)) continue;
    const std::unique_ptr<platform::Lock> lock =
        platform::Lock::Take(AccountLockSlot(acc), platform::Lock::Wait::kYes);
    const size_t suffix = std::string_view(platform::kTemporarySuffix).size();
    const std::string deposit = name.substr(0, name.size() - suffix);
    if (lock && platform::LookUp(deposit) == platform::Entry::kMissing) platform::RemoveFile(name);
  }
}

// Under the account's lock, with |stored| its numbers: begins the credit of
// the pending deposit of file |name| by recording in the file the numbers
// before and after it, and sets |stored| to the numbers after. False, with
// nothing changed, if the deposit was credited meanwhile or cannot be
// recorded; a deposit that the worker would refuse goes without a credit.
bool BeginCredit(const std::string& name, AccountNumbers* stored) {
  // Read again under the lock: another program may have credited it since.
  const std::optional<PendingDeposit> deposit = ReadDeposit(name);
  if (!deposit || deposit->state != PendingDeposit::State::kPending) return false;
  AccountNumbers plain = Decrypt(*stored, stored->Pass ^ kMask);
  const int64_t sum = int64_t{plain.Balance} + deposit->amount;
  if (deposit->pass_enc != stored->Pass || deposit->amount < 0 ||
      sum > std::numeric_limits<int32_t>::max()) {
    platform::RemoveFile(name);
    return false;
  }
  PendingDeposit applying = *deposit;
  applying.state = PendingDeposit::State::kApplying;
  applying.before = *stored;
  plain.Balance = static_cast<int32_t>(sum);
  applying.after = Encrypt(plain);
  // The deposit's temporary name is guarded by the account's lock.
  if (!platform::ReplaceFile(name, FormatPendingDeposit(applying), platform::Access::kOwnerOnly)) {
    return false;
  }
  *stored = applying.after;
  return true;
}

// Credits the deposit of file |name| if it is due at |now|: its credit is
// recorded, the account gets the new numbers, then the file goes. A write
// that fails leaves the file for the next settlement or resolution.
void SettleIfDue(const std::string& name, int64_t now) {
  const std::optional<PendingDeposit> seen = ReadDeposit(name);
  if (!seen || (seen->state == PendingDeposit::State::kPending && seen->due > now)) return;
  const UpdateResult result = UpdateAccountFile(
      seen->acc, [&name](AccountNumbers* stored) { return BeginCredit(name, stored); });
  if (result == UpdateResult::kWritten) platform::RemoveFile(name);
}

}  // namespace

std::string FormatPendingDeposit(const PendingDeposit& deposit) {
  const bool applying = deposit.state == PendingDeposit::State::kApplying;
  std::string text = std::string(applying ? kApplyingState : kPendingState) + "\n" + deposit.acc +
                     "\n" + std::to_string(deposit.amount) + "\n" + std::to_string(deposit.due) +
                     "\n" + std::to_string(deposit.pass_enc) + "\n";
  if (applying) text += NumbersLine(deposit.before) + NumbersLine(deposit.after);
  return text;
}

std::optional<PendingDeposit> ParsePendingDeposit(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() != 5 && lines.size() != 7) return std::nullopt;
  PendingDeposit deposit;
  if (lines[0] == kApplyingState && lines.size() == 7) {
    deposit.state = PendingDeposit::State::kApplying;
  } else if (lines[0] != kPendingState || lines.size() != 5) {
    return std::nullopt;
  }
  deposit.acc = std::string(lines[1]);
  if (!IsAccountValue(deposit.acc) || !ParseNumber(lines[2], &deposit.amount) ||
      !ParseNumber(lines[3], &deposit.due) || !ParseNumber(lines[4], &deposit.pass_enc)) {
    return std::nullopt;
  }
  if (deposit.state == PendingDeposit::State::kPending) return deposit;
  const std::optional<AccountNumbers> before = ParseAccountFile(lines[5]);
  const std::optional<AccountNumbers> after = ParseAccountFile(lines[6]);
  if (!before || !after) return std::nullopt;
  deposit.before = *before;
  deposit.after = *after;
  return deposit;
}

bool RecordPendingDeposit(const std::string& acc, int32_t pass, int32_t amount, int64_t due) {
  if (!IsAccountValue(acc)) return false;
  PendingDeposit deposit;
  deposit.acc = acc;
  deposit.amount = amount;
  deposit.due = due;
  AccountNumbers numbers;
  numbers.Pass = pass;
  deposit.pass_enc = Encrypt(numbers).Pass;
  const std::string text = FormatPendingDeposit(deposit);
  const std::unique_ptr<platform::Lock> lock =
      platform::Lock::Take(AccountLockSlot(acc), platform::Lock::Wait::kYes);
  if (!lock) return false;
  for (int n = 0; n < kMostNamesTried; ++n) {
    switch (platform::CreateNewFile(DepositName(acc, due, n), text, platform::Access::kOwnerOnly)) {
      case platform::CreateResult::kCreated: return true;
      case platform::CreateResult::kFailed: return false;
      case platform::CreateResult::kExists: break;
    }
  }
  return false;
}

bool HasPendingDeposit(const std::string& acc, int32_t amount, int64_t from, int64_t to) {
  for (const std::string& name : DepositNames(acc)) {
    const std::optional<PendingDeposit> deposit = ReadDeposit(name);
    if (deposit && deposit->amount == amount && deposit->due >= from && deposit->due <= to) {
      return true;
    }
  }
  return false;
}

void SettleDueDeposits(int64_t now) {
  RemoveUnwrittenTemporaries();
  for (const std::string& name : DepositNames("")) SettleIfDue(name, now);
}

bool ResolveDeposits(LockedAccount& account) {
  for (const std::string& name : DepositNames(account.acc())) {
    const std::optional<PendingDeposit> deposit = ReadDeposit(name);
    if (!deposit || deposit->state != PendingDeposit::State::kApplying) continue;
    if (Same(account.stored(), deposit->after)) {
      platform::RemoveFile(name);
      continue;
    }
    // Numbers that are neither were changed by something that knew nothing
    // of the deposit: it is left as found rather than credited twice.
    if (!Same(account.stored(), deposit->before)) continue;
    if (!account.Write(deposit->after)) return false;
    platform::RemoveFile(name);
  }
  return true;
}

}  // namespace account
