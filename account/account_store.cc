#include "account/account_store.h"

#include <limits>
#include <optional>

#include "account/owed_entry_check.h"
#include "platform/clock.h"
#include "platform/folder.h"
#include "platform/operator_log.h"
#include "platform/random.h"
#include "text/number_text.h"

namespace account {
namespace {

// A deposit's record is a few short lines; anything longer is not one.
constexpr uint64_t kMaxRecordSize = 4096;
// The events owed are a few lines, more only while the log cannot be
// written.
constexpr uint64_t kMaxOwedFileSize = 1 << 20;
// Deposits of one account due at the same moment differ only in the number at the end of their
// names, 0 to 999.
constexpr int kMostNamesTried = 1000;

std::unique_ptr<platform::Lock> TakeAccountLock(const std::string& acc, platform::Status* status) {
  return platform::Lock::Take(AccountLockSlot(acc), platform::Lock::Wait::kYes,
                              "account lock " + acc, status);
}

platform::Status ReplaceAccountText(const platform::Lock& lock, const std::string& acc,
                                    std::string_view text) {
  return platform::ReplaceFile(lock, AccountFileName(acc), text, platform::Access::kOwnerOnly);
}

// What the operator's line says of an owed event that a later holder wrote,
// or found written.
std::string EventWriteText(EventWrite written, const OwedChange& change) {
  switch (written) {
    case EventWrite::kOnPage: return "already on the page";
    case EventWrite::kWrittenAgain:
      return "written again: its page was moved before the write was confirmed; look for " +
             change.date + " " + change.time + " " + std::to_string(change.account) +
             " on the page moved aside";
    case EventWrite::kWritten:
    case EventWrite::kOwed: break;
  }
  return "written late";
}

std::string EventLine(const std::string& acc, EventWrite written, const OwedChange& change) {
  return acc + ": event of change " + change.id + " " + EventWriteText(written, change);
}

// The entries of |text|, an owed file's, that are to be believed, in
// |believed|; the other lines, each with its line end, in |damaged|, and
// why each is not one in |why|.
void SortOwedLines(std::string_view text, const std::string& acc, std::vector<OwedChange>* believed,
                   std::string* damaged, std::vector<std::string>* why) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without its line end was cut: no entry.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::optional<OwedChange> change = ParseOwedChange(line);
    const std::optional<std::string> fault =
        change ? OwedEntryFault(*change, acc) : std::optional<std::string>("no entry");
    if (!fault) {
      believed->push_back(std::move(*change));
      continue;
    }
    damaged->append(line).append("\n");
    why->push_back(*fault);
  }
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

platform::CreateResult CreateAccountText(const std::string& acc, std::string_view text,
                                         platform::Status* status) {
  const std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc, status);
  if (!lock) return platform::CreateResult::kFailed;
  return platform::CreateNewFile(*lock, AccountFileName(acc), text, platform::Access::kOwnerOnly,
                                 /*text=*/true, status);
}

std::unique_ptr<LockedAccount> LockedAccount::Open(const std::string& acc, HoldFailure* failure,
                                                   const OwedEventWriter* writer) {
  std::unique_ptr<LockedAccount> account = Hold(acc, failure, writer);
  if (!account || account->has_file_) return account;
  *failure = {UpdateResult::kNoAccount, account->status_};
  return nullptr;
}

std::unique_ptr<LockedAccount> LockedAccount::Hold(const std::string& acc, HoldFailure* failure,
                                                   const OwedEventWriter* writer) {
  *failure = HoldFailure();
  std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc, &failure->status);
  if (!lock) return nullptr;
  std::unique_ptr<LockedAccount> account(new LockedAccount(std::move(lock), acc, writer));
  // A credit cut short is finished, and the events owed are settled, before
  // anything else changes.
  if (!account->FinishCutShortCredit() || !account->SettleOwed()) {
    if (!account->status_.ok()) {
      platform::ReportLine(acc + ": account blocked: " + account->status_.ToString());
    }
    return nullptr;
  }
  return account;
}

std::unique_ptr<LockedAccount> LockedAccount::HoldToRecord(const std::string& acc,
                                                           HoldFailure* failure) {
  *failure = HoldFailure();
  std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc, &failure->status);
  if (!lock) return nullptr;
  std::unique_ptr<LockedAccount> account(new LockedAccount(std::move(lock), acc, nullptr));
  if (!account->has_file_) {
    *failure = {UpdateResult::kNoAccount, account->status_};
    return nullptr;
  }
  if (!account->FinishCutShortCredit() || !account->ReadOpenRefunds()) {
    failure->status = account->status_;
    return nullptr;
  }
  return account;
}

// Reads the owed file for the balance that its open ad entries' refunds
// could leave, leaving the file as it is: a line that is not to be believed
// refunds nothing.
bool LockedAccount::ReadOpenRefunds() {
  std::string text;
  platform::Status read;
  switch (platform::ReadFile(OwedFileName(acc_), kMaxOwedFileSize, &text, false, &read)) {
    case platform::ReadResult::kMissing: return true;
    case platform::ReadResult::kUnreadable: return Fail(std::move(read));
    case platform::ReadResult::kRead: break;
  }
  std::vector<OwedChange> believed;
  std::string damaged;
  std::vector<std::string> why;
  SortOwedLines(text, acc_, &believed, &damaged, &why);
  highest_ = stored_;
  for (const OwedChange& change : believed) {
    const bool may_go_back = change.proof == OwedChange::Proof::kAd &&
                             change.state != OwedChange::State::kMade && change.after == stored_;
    if (may_go_back && Decrypt(change.before, change.before.Pass ^ kMask).Balance >
                           Decrypt(*highest_, highest_->Pass ^ kMask).Balance) {
      highest_ = change.before;
    }
  }
  return true;
}

LockedAccount::LockedAccount(std::unique_ptr<platform::Lock> lock, std::string acc,
                             const OwedEventWriter* writer)
    : lock_(std::move(lock)), acc_(std::move(acc)), writer_(writer) {
  // A file that is there but cannot be read is no account either; its
  // cause stays for the caller that finds no account.
  const std::optional<AccountNumbers> stored = ReadAccountFile(acc_, &status_);
  has_file_ = stored.has_value();
  if (stored) stored_ = *stored;
  const platform::DateTime granted = platform::LocalDateTime();
  date_ = granted.date;
  time_ = granted.time;
}

bool LockedAccount::Fail(platform::Status status) {
  Note(std::move(status));
  failed_ = true;
  return false;
}

// Why |operation| on |name| is not done once the hold stopped: its first
// failure, or a rule that stopped it.
platform::Status LockedAccount::Stopped(const char* operation, const std::string& name) const {
  if (!status_.ok()) return status_;
  return platform::Status::Error(operation, name, "the hold stopped at an earlier step");
}

// Keeps |status| as the hold's status() unless a failure stopped the hold
// first.
platform::Status LockedAccount::Note(platform::Status status) {
  if (!failed_) status_ = status;
  return status;
}

bool LockedAccount::Remove(const std::string& name) {
  platform::Status removed = platform::RemoveFile(*lock_, name);
  return removed || Fail(std::move(removed));
}

bool LockedAccount::SetAside(const std::string& name, const char* suffix) {
  platform::Status status;
  const std::optional<std::string> aside = platform::RenameAside(*lock_, name, suffix, &status);
  if (!aside) return Fail(std::move(status));
  platform::ReportLine(name + ": set aside as " + *aside);
  return true;
}

bool LockedAccount::FinishCutShortCredit() {
  // Without the account file there is nothing to finish it on; an opening
  // sets it aside with the rest of an earlier account's deposits.
  if (!has_file_) return true;
  const std::string name = CreditFileName(acc_);
  std::string text;
  platform::Status read;
  switch (platform::ReadFile(name, kMaxRecordSize, &text, false, &read)) {
    case platform::ReadResult::kMissing: return true;
    case platform::ReadResult::kUnreadable: return Fail(std::move(read));
    case platform::ReadResult::kRead: break;
  }
  const std::optional<PendingDeposit> record = ParsePendingDeposit(text);
  if (!record || record->state != PendingDeposit::State::kApplying || record->acc != acc_ ||
      record->name.empty()) {
    return SetAside(name, kDamagedSuffix);
  }
  return FinishCredit(name, *record);
}

bool LockedAccount::FinishCredit(const std::string& record_name, const PendingDeposit& applying) {
  // Numbers that do not add up, or an account that holds neither, were
  // changed by something that knew nothing of the credit: set aside rather
  // than written into the account or credited twice.
  if (!CreditAddsUp(applying) || (stored_ != applying.before && stored_ != applying.after)) {
    return SetAside(record_name, kDamagedSuffix);
  }
  // The record stands for the deposit, whose own file may still be there.
  if (!applying.name.empty() && !Remove(applying.name)) return false;
  if (stored_ == applying.before) {
    platform::Status written = Write(applying.after);
    if (!written) return Fail(std::move(written));
  }
  if (!Remove(record_name)) return false;
  platform::ReportLine((applying.name.empty() ? record_name : applying.name) + ": credit finished");
  return true;
}

bool LockedAccount::ReadDeposits(const std::vector<std::string>* names, bool* set_aside) {
  std::optional<std::vector<std::string>> listed;
  if (!names) {
    platform::Status status;
    listed = platform::FolderEntries(DepositNamePrefix(acc_), &status);
    if (!listed) return Fail(std::move(status));
    names = &*listed;
  }
  for (const std::string& name : *names) {
    const std::optional<DepositName> named = ParseDepositName(name);
    if (!named || named->acc != acc_ || pending_.count(name) != 0) continue;
    std::string text;
    platform::Status read;
    switch (platform::ReadFile(name, kMaxRecordSize, &text, false, &read)) {
      case platform::ReadResult::kMissing: continue;  // a listing's name that is gone
      case platform::ReadResult::kUnreadable: return Fail(std::move(read));
      case platform::ReadResult::kRead: break;
    }
    const std::optional<PendingDeposit> record = ParsePendingDeposit(text);
    const char* aside = nullptr;
    if (!record || record->acc != acc_ || record->due != named->due) {
      aside = kDamagedSuffix;
    } else if (record->state == PendingDeposit::State::kApplying) {
      // A credit cut short by an earlier version, kept at the deposit's name.
      if (!FinishCredit(name, *record)) return false;
      continue;
    } else if (record->pass_enc != stored_.Pass || record->amount < 0) {
      aside = kRefusedSuffix;  // never to be credited to this account
    }
    if (!aside) {
      pending_[name] = *record;
      continue;
    }
    if (!SetAside(name, aside)) return false;
    if (set_aside) *set_aside = true;
  }
  return true;
}

platform::Status LockedAccount::Write(const AccountNumbers& stored) {
  if (failed_) return Stopped("replace", AccountFileName(acc_));
  platform::Status written = ReplaceAccountText(*lock_, acc_, FormatAccountFile(stored));
  if (!written) return Note(std::move(written));
  stored_ = stored;
  has_file_ = true;
  return written;
}

platform::CreateResult LockedAccount::Create(const AccountNumbers& stored) {
  if (failed_) return platform::CreateResult::kFailed;
  if (platform::LookUp(AccountFileName(acc_)) != platform::Entry::kMissing) {
    return platform::CreateResult::kExists;
  }
  // What still waits for the number is an earlier account's: never the new
  // owner's, whatever its password.
  platform::Status listed;
  const std::optional<std::vector<std::string>> names =
      platform::FolderEntries(DepositNamePrefix(acc_), &listed);
  if (!names) {
    Note(std::move(listed));
    return platform::CreateResult::kFailed;
  }
  std::vector<std::string> earlier = {CreditFileName(acc_)};
  for (const std::string& name : *names) {
    const std::optional<DepositName> named = ParseDepositName(name);
    if (named && named->acc == acc_) earlier.push_back(name);
  }
  for (const std::string& name : earlier) {
    const bool there = platform::LookUp(name) != platform::Entry::kMissing;
    if (there && !SetAside(name, kEarlierAccountSuffix)) return platform::CreateResult::kFailed;
  }
  platform::Status status;
  const platform::CreateResult created =
      platform::CreateNewFile(*lock_, AccountFileName(acc_), FormatAccountFile(stored),
                              platform::Access::kOwnerOnly, /*text=*/true, &status);
  if (created == platform::CreateResult::kFailed) Note(std::move(status));
  if (created == platform::CreateResult::kCreated) {
    stored_ = stored;
    has_file_ = true;
  }
  return created;
}

std::string LockedAccount::FreeDepositName(int64_t due) const {
  if (due < 0) return "";
  for (int n = 0; n < kMostNamesTried; ++n) {
    std::string name = FormatDepositName(acc_, due, n);
    // The account's lock guards the name: free now, it stays free.
    if (platform::LookUp(name) == platform::Entry::kMissing) return name;
  }
  return "";
}

platform::Status LockedAccount::Record(const std::string& name, int32_t amount, int64_t due) {
  if (failed_) return Stopped("create", name);
  PendingDeposit deposit;
  deposit.acc = acc_;
  deposit.amount = amount;
  deposit.due = due;
  deposit.pass_enc = stored_.Pass;
  platform::Status status;
  switch (platform::CreateNewFile(*lock_, name, FormatPendingDeposit(deposit),
                                  platform::Access::kOwnerOnly, /*text=*/true, &status)) {
    case platform::CreateResult::kCreated: break;
    case platform::CreateResult::kExists:
      return Note(platform::Status::Error("create", name, "the name was taken"));
    case platform::CreateResult::kFailed: return Note(std::move(status));
  }
  pending_[name] = deposit;
  return status;
}

LockedAccount::CreditResult LockedAccount::Credit(const std::string& name) {
  if (failed_) return CreditResult::kFailed;
  const PendingDeposit deposit = pending_.at(name);
  pending_.erase(name);
  AccountNumbers plain = Decrypt(stored_, stored_.Pass ^ kMask);
  const int64_t sum = int64_t{plain.Balance} + deposit.amount;
  if (deposit.pass_enc != stored_.Pass || deposit.amount < 0 ||
      sum > std::numeric_limits<int32_t>::max()) {
    return SetAside(name, kRefusedSuffix) ? CreditResult::kRefused : CreditResult::kFailed;
  }
  PendingDeposit applying = deposit;
  applying.state = PendingDeposit::State::kApplying;
  applying.before = stored_;
  plain.Balance = static_cast<int32_t>(sum);
  applying.after = Encrypt(plain);
  applying.name = name;
  // Each step leaves what the next holder of the lock finishes (the record
  // of the credit, then the deposit gone into it, then the new numbers,
  // then the record gone); after a failed one nothing more is changed.
  platform::Status recorded = platform::ReplaceFile(
      *lock_, CreditFileName(acc_), FormatPendingDeposit(applying), platform::Access::kOwnerOnly);
  if (!recorded) Fail(std::move(recorded));
  if (failed_ || !Remove(name)) return CreditResult::kFailed;
  platform::Status written = Write(applying.after);
  if (!written) Fail(std::move(written));
  return !failed_ && Remove(CreditFileName(acc_)) ? CreditResult::kCredited : CreditResult::kFailed;
}

OwedChange LockedAccount::NewChange(int32_t account, int32_t action, int32_t amount) const {
  OwedChange change;
  change.id = platform::UniqueToken();
  change.account = account;
  change.action = action;
  change.amount = amount;
  change.date = date_;
  change.time = time_;
  return change;
}

platform::Status LockedAccount::WriteOwed() {
  const std::string name = OwedFileName(acc_);
  if (owed_.empty()) return platform::RemoveFile(*lock_, name);
  const std::string text = FormatOwedChanges(owed_);
  // One that its reader would refuse would block the account for good.
  if (platform::TextFileSize(text) > kMaxOwedFileSize) {
    return platform::Status::Error("replace", name, "larger than allowed");
  }
  return platform::ReplaceFile(*lock_, name, text, platform::Access::kOwnerOnly);
}

EventWrite LockedAccount::WriteEvent(OwedChange& change, platform::FolderLock* lock) {
  if (!writer_) return EventWrite::kOwed;
  return writer_->write(change, lock, [this, &change](bool again) {
    platform::Status kept = WriteOwed();
    // An event written again is told before its write, not once the locks
    // are released: a program killed after the write would take the line
    // with it, and the copy that the page moved aside may hold would go
    // untold, whatever the next holder finds.
    if (kept && again) {
      platform::ReportLineAtOnce(EventLine(acc_, EventWrite::kWrittenAgain, change));
    }
    return kept;
  });
}

LockedAccount::ChangeResult LockedAccount::MakeChange(const OwedChange& entry,
                                                      const std::function<bool()>& change,
                                                      platform::FolderLock* lock) {
  if (failed_) return ChangeResult::kFailed;
  owed_.push_back(entry);
  platform::Status owed = WriteOwed();
  if (!owed) {
    // Nothing was changed; the hold itself may go on.
    Note(std::move(owed));
    owed_.pop_back();
    return ChangeResult::kFailed;
  }
  if (!change()) {
    // A change made in part and not undone (an ad's price charged and not
    // given back) is marked to be undone by the next holder, so that the
    // customer may be told that nothing was changed; if even the mark
    // fails, the entry stays open and the next holder finishes the change.
    // An entry that cannot be taken off again is found not made.
    const bool in_part = stored_ == entry.after && stored_ != entry.before;
    if (!in_part) {
      owed_.pop_back();
      WriteOwed();
      return ChangeResult::kNotMade;
    }
    owed_.back().state = OwedChange::State::kUndo;
    if (WriteOwed()) return ChangeResult::kNotMade;
    owed_.back().state = OwedChange::State::kOpen;
    return ChangeResult::kLeftOpen;
  }
  // The entry stays open while its event's record is kept with it: a
  // program killed before the event's write leaves the change for the next
  // holder to decide, as any change not yet told.
  const size_t index = owed_.size() - 1;
  if (WriteEvent(owed_[index], lock) != EventWrite::kOwed) {
    owed_.erase(owed_.begin() + static_cast<ptrdiff_t>(index));
  } else {
    owed_[index].state = OwedChange::State::kMade;
  }
  // Gone, or marked made, so that the worker may credit the account
  // meanwhile; an entry left open is found made by the next holder.
  WriteOwed();
  return ChangeResult::kMade;
}

LockedAccount::Decision LockedAccount::Decide(const OwedChange& change) {
  switch (change.proof) {
    case OwedChange::Proof::kOpening: return has_file_ ? Decision::kMade : Decision::kNotMade;
    case OwedChange::Proof::kDeposit:
      return platform::LookUp(change.deposit) == platform::Entry::kRegularFile ? Decision::kMade
                                                                               : Decision::kNotMade;
    case OwedChange::Proof::kNumbers:
    case OwedChange::Proof::kAd: break;
  }
  if (!has_file_) return Decision::kUnknown;
  if (stored_ != change.after) return Decision::kNotMade;
  if (change.proof == OwedChange::Proof::kNumbers) return Decision::kMade;
  if (change.state == OwedChange::State::kUndo) {
    return GiveBack(change, "its customer was told that nothing was changed");
  }
  // A charge for an ad stands only with its ad, and never puts its ad back
  // over a later purchase's.
  using AdSettled = OwedEventWriter::AdSettled;
  switch (writer_->settle_ad(change)) {
    case AdSettled::kInPlace: return Decision::kMade;
    case AdSettled::kPlaced:
      platform::ReportLine(acc_ + ": ad of change " + change.id + " put in place late");
      return Decision::kMade;
    case AdSettled::kLaterOnPage:
      platform::ReportLine(acc_ + ": ad of change " + change.id +
                           " replaced by a later one; its event is on the page, the charge stands");
      return Decision::kOnPage;
    case AdSettled::kLaterNoEvent:
      return GiveBack(change, "a later ad replaced it before its event was written");
    case AdSettled::kUndecided: break;
  }
  return Decision::kUnknown;
}

LockedAccount::Decision LockedAccount::GiveBack(const OwedChange& change, const char* why) {
  platform::Status given_back = Write(change.before);
  if (!given_back) {
    Fail(std::move(given_back));
    return Decision::kUnknown;
  }
  platform::ReportLine(acc_ + ": price of change " + change.id + " given back: " + why);
  return Decision::kNotMade;
}

// Reads the entries of |text|, the owed file's, and sets aside, in a file of
// their own (kDamagedSuffix), the lines that are no entry or whose entry is
// not to be believed; the others stay. False if that file cannot be
// written; |dropped| tells whether a line was set aside.
bool LockedAccount::ReadOwed(std::string_view text, bool* dropped) {
  std::string damaged;
  std::vector<std::string> why;
  SortOwedLines(text, acc_, &owed_, &damaged, &why);
  *dropped = !damaged.empty();
  if (damaged.empty()) return true;
  // The copy first: killed before the owed file is rewritten, the next
  // holder makes another one, and loses no line.
  const std::string name = OwedFileName(acc_);
  platform::Status status;
  const std::optional<std::string> aside = platform::CreateAside(
      *lock_, name, kDamagedSuffix, damaged, platform::Access::kOwnerOnly, &status);
  if (!aside) return Fail(std::move(status));
  std::string causes;
  for (const std::string& cause : why) causes += (causes.empty() ? "" : "; ") + cause;
  platform::ReportLine(name + ": " + std::to_string(why.size()) +
                       (why.size() == 1 ? " entry" : " entries") + " set aside as " + *aside +
                       ": " + causes);
  return true;
}

bool LockedAccount::SettleOwed() {
  const std::string name = OwedFileName(acc_);
  std::string text;
  platform::Status read;
  switch (platform::ReadFile(name, kMaxOwedFileSize, &text, false, &read)) {
    case platform::ReadResult::kMissing: return true;
    case platform::ReadResult::kUnreadable: return Fail(std::move(read));
    case platform::ReadResult::kRead: break;
  }
  bool dropped = false;
  if (!ReadOwed(text, &dropped)) return false;
  const std::vector<OwedChange> found = owed_;
  for (size_t i = 0; i < owed_.size();) {
    if (owed_[i].state != OwedChange::State::kMade) {
      // The worker leaves a change it cannot finish to the front end.
      if (!writer_) return Fail();
      const Decision decision = Decide(owed_[i]);
      if (decision == Decision::kUnknown) {
        ++i;
        continue;
      }
      if (decision == Decision::kNotMade || decision == Decision::kOnPage) {
        owed_.erase(owed_.begin() + static_cast<ptrdiff_t>(i));
        continue;
      }
      owed_[i].state = OwedChange::State::kMade;
    }
    const EventWrite written = WriteEvent(owed_[i], nullptr);
    if (written == EventWrite::kOwed) {
      ++i;
      continue;
    }
    // An event written again was told before its write.
    if (written != EventWrite::kWrittenAgain) {
      platform::ReportLine(EventLine(acc_, written, owed_[i]));
    }
    owed_.erase(owed_.begin() + static_cast<ptrdiff_t>(i));
  }
  const bool unchanged = !dropped && FormatOwedChanges(owed_) == FormatOwedChanges(found);
  if (!unchanged) {
    platform::Status written = WriteOwed();
    if (!written) return Fail(std::move(written));
  }
  // A change still undecided (an ad's price that could be neither finished
  // nor given back, a withdrawal on an account without its file) would be
  // changed on top of: the account waits.
  const bool undecided = std::any_of(owed_.begin(), owed_.end(), [](const OwedChange& change) {
    return change.state != OwedChange::State::kMade;
  });
  return !undecided || Fail();
}

UpdateResult UpdateAccountFile(
    const std::string& acc,
    const std::function<bool(AccountNumbers*, const PendingDeposits&)>& change,
    platform::Status* status) {
  HoldFailure failure;
  const std::unique_ptr<LockedAccount> account = LockedAccount::Open(acc, &failure);
  if (!account) {
    platform::SetStatus(status, failure.status);
    return failure.result;
  }
  // A deposit that cannot be counted, or one just set aside, might be one
  // the change should have seen.
  bool set_aside = false;
  if (!account->ReadDeposits(nullptr, &set_aside) || set_aside) {
    platform::SetStatus(status, account->status());
    return UpdateResult::kFailed;
  }
  AccountNumbers stored = account->stored();
  if (!change(&stored, account->pending())) return UpdateResult::kDeclined;
  platform::Status written = account->Write(stored);
  if (written) return UpdateResult::kWritten;
  platform::SetStatus(status, std::move(written));
  return UpdateResult::kFailed;
}

bool FitsBesidePending(const AccountNumbers& stored, const PendingDeposits& pending,
                       int32_t amount) {
  int64_t total = int64_t{Decrypt(stored, stored.Pass ^ kMask).Balance} + amount;
  for (const auto& [name, deposit] : pending) total += deposit.amount;
  return total <= std::numeric_limits<int32_t>::max();
}

UpdateResult UpdateAccountText(const std::string& acc,
                               const std::function<bool(std::string*)>& change,
                               platform::Status* status) {
  const std::unique_ptr<platform::Lock> lock = TakeAccountLock(acc, status);
  if (!lock) return UpdateResult::kFailed;
  std::optional<std::string> text = ReadAccountText(acc, /*text=*/true, status);
  if (!text) return UpdateResult::kNoAccount;
  if (!change(&*text)) return UpdateResult::kDeclined;
  platform::Status written = ReplaceAccountText(*lock, acc, *text);
  if (written) return UpdateResult::kWritten;
  platform::SetStatus(status, std::move(written));
  return UpdateResult::kFailed;
}

}  // namespace account
