// The account files held under their locks: every read-modify-write of an
// account file, every creation of one, and the journal of pending deposits
// (account/deposit_record.h) that credits each deposit exactly once,
// whatever program or machine stops on the way.
//
// A credit is made in one hold of the account's lock in four steps: the
// record CreditFileName gets the deposit and the account file's numbers
// before and after it (state "applying"), the deposit's file goes, the
// account file gets the new numbers, then the record goes. Every holder of
// the account's lock first finishes a credit that was cut short:
// LockedAccount::Hold (and Open through it) does so before it returns, and
// it is the only way to hold the current edition's account file for a
// change. The deposit's file goes if it is still there, an account that
// holds the "before" numbers gets the "after" ones, then the record goes; a
// record whose numbers do not add up, or an account that holds neither, is
// set aside (kDamagedSuffix), never credited twice.
//
// Every failure tells its cause as the file layer gave it (platform::Status):
// the first failing step of a hold is its status(), and the calls that
// give no LockedAccount fill a |status| given to them. Recoveries made on
// the way (a credit finished, a file set aside, an event written late, an
// account blocked) are told to the operator's log (platform/operator_log.h)
// here; the outcome that a failure decides is told by its caller.
#ifndef ZELB_ACCOUNT_ACCOUNT_STORE_H_
#define ZELB_ACCOUNT_ACCOUNT_STORE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_file.h"
#include "account/deposit_record.h"
#include "account/owed_event.h"
#include "platform/file.h"

namespace account {

// The slot of |acc|'s lock among the locks of the working folder
// (platform::Lock): one of its own for every account value, none of them
// the folder lock's (other texts may share one, which only makes them wait
// for each other). The lock guards the account file and its temporary
// name, and the account's pending deposits and their temporary names.
uint64_t AccountLockSlot(const std::string& acc);

// Creates the account file of |acc| holding |text| (mode 0600) under the
// account's lock, never replacing one that exists: kExists if it does, also
// when another process created it between an earlier existence check and
// this call. kFailed if the lock cannot be had or the file could not be
// written; no file is left then, and |status| tells why. For the classic
// edition's own formats, which keep no journal.
platform::CreateResult CreateAccountText(const std::string& acc, std::string_view text,
                                         platform::Status* status = nullptr);

enum class UpdateResult {
  kWritten,    // the change agreed and the new numbers are on file
  kDeclined,   // the change returned false; nothing written
  kNoAccount,  // no usable account file, or it does not hold three numbers
  kFailed,     // the lock could not be had, the journal's work before the
               // change could not be done (a record that cannot be read,
               // written or removed), or a new file could not be written;
               // the old one stays
};

// Why no account could be held (LockedAccount::Open, Hold): kFailed or
// kNoAccount, and the file failure behind it, if a file failed.
struct HoldFailure {
  UpdateResult result = UpdateResult::kFailed;
  platform::Status status;
};

// The deposits of an account that wait for their credit, by the names of
// their files, as read.
using PendingDeposits = std::map<std::string, PendingDeposit>;

// An account held under its exclusive lock, with its journal brought up to
// date: the credit cut short finished, the events its changes owe settled.
// The lock is released when the object is destroyed.
//
// Once any step of the journal fails in a hold, the hold makes no further
// change to the account (Write, Record and Credit then fail at once), so
// that a record cut short stays exactly as the next holder must find it.
class LockedAccount {
 public:
  // Takes |acc|'s lock, waiting for another holder, reads its account file
  // and finishes the credit that was cut short (CreditFileName). Then the
  // entries of OwedFileName: with a |writer| (the front end), each open
  // entry is found made or not, the events of the changes made are written
  // and their entries go; without one (the worker), an account with an open
  // entry is left alone (kFailed), and so is one whose open entry cannot be
  // decided. nullptr, with |failure| set, if the lock
  // cannot be had or the journal's work cannot be done (kFailed), or if
  // there is no usable account file (kNoAccount). Its status tells the
  // lock's failure, or the account file's where it is there but cannot be
  // read; a journal that cannot be brought up to date blocks the account,
  // which is told to the operator's log here ("12345: account blocked:
  // ...") and leaves the status OK.
  static std::unique_ptr<LockedAccount> Open(const std::string& acc, HoldFailure* failure,
                                             const OwedEventWriter* writer = nullptr);
  // The same for an account that may have no file yet: an opening, or the
  // start's look at an account whose entries are owed. stored() is then
  // all zero and has_file() false.
  static std::unique_ptr<LockedAccount> Hold(const std::string& acc, HoldFailure* failure,
                                             const OwedEventWriter* writer = nullptr);

  // Takes |acc|'s lock for a pending deposit that no change of the hold
  // may wait for (the worker's hand credit that could not be made at
  // once): the credit cut short is finished, as every hold does, and the
  // entries of OwedFileName are read only for HighestNumbers, left on file
  // and undecided; no deposit is credited. nullptr as Open.
  static std::unique_ptr<LockedAccount> HoldToRecord(const std::string& acc, HoldFailure* failure);
  // After HoldToRecord, the numbers with the highest balance that the
  // account may hold once its entries are decided: stored(), or the
  // "before" numbers of an open ad entry whose price may be given back.
  const AccountNumbers& HighestNumbers() const { return highest_ ? *highest_ : stored_; }

  const std::string& acc() const { return acc_; }
  bool has_file() const { return has_file_; }
  // The numbers on file.
  const AccountNumbers& stored() const { return stored_; }
  // The date and time at which the lock was granted, which the events of
  // the hold's changes carry.
  const std::string& date() const { return date_; }
  const std::string& time() const { return time_; }
  // Why the hold's last step that failed on a file failed, the account
  // file's read included; once a failure stopped the hold's changes, that
  // first one. OK where nothing failed on a file, or a step failed on a
  // rule instead (a deposit set aside during a count, an open entry that
  // the worker leaves).
  const platform::Status& status() const { return status_; }

  // Reads the account's deposits that wait for their credit, from |names|
  // (a listing of the folder taken earlier, a hint: names may be gone, or
  // of other accounts) or, without them, from a listing taken now. A file
  // at a deposit's name that holds no record of its name is set aside
  // (kDamagedSuffix), and so is a deposit that can never be credited (its
  // password is not the account's, its amount negative: kRefusedSuffix).
  // False if a deposit's file cannot be read, the folder cannot be listed
  // or a file cannot be set aside (status() tells why); |set_aside| tells
  // whether one was.
  bool ReadDeposits(const std::vector<std::string>* names = nullptr, bool* set_aside = nullptr);
  // The deposits that ReadDeposits found, less those credited since.
  const PendingDeposits& pending() const { return pending_; }

  // Replaces the account file with |stored| (mode 0600), on disk before it
  // returns. A failure if the write failed (or the hold's first failure);
  // the old file is then untouched.
  platform::Status Write(const AccountNumbers& stored);
  // Creates the account file with |stored| (mode 0600), never replacing
  // anything at its name (kExists), after setting aside what still waits
  // for the number, an earlier account's (kEarlierAccountSuffix): its
  // pending deposits and its credit cut short, whatever their password.
  // kFailed, with no account file, if that or the file cannot be written;
  // status() tells why.
  platform::CreateResult Create(const AccountNumbers& stored);

  // The first free name of a new pending deposit falling due at |due|
  // (not before 1970); "" if there is none.
  std::string FreeDepositName(int64_t due) const;
  // Puts a new pending deposit of |amount|, falling due at |due|, on file
  // at |name| with the account's password as stored: complete and on disk
  // before it returns, or not at all. A failure if it could not be written.
  platform::Status Record(const std::string& name, int32_t amount, int64_t due);

  enum class CreditResult {
    kCredited,  // the account holds the new numbers and the deposit is gone
    kRefused,   // set aside without a credit, as the worker refuses one:
                // its password is not the account's, its amount is
                // negative or the sum leaves the 32-bit range
    kFailed,    // a step failed (status() tells why): the deposit, or its
                // credit cut short, waits for the next holder, and the hold
                // changes nothing more
  };
  // Credits the deposit of the file |name|, one of pending(), through the
  // journal; it is then no longer pending.
  CreditResult Credit(const std::string& name);

  // An entry for a change of this hold that owes the log an event: its id
  // made anew, the date and time of the hold.
  OwedChange NewChange(int32_t account, int32_t action, int32_t amount) const;
  enum class ChangeResult {
    kMade,      // the change was made; its event is written, or owed
    kNotMade,   // |change| made nothing
    kFailed,    // the entry could not be put on file (status() tells why):
                // nothing was changed
    kLeftOpen,  // |change| failed half made and could neither be undone nor
                // marked to be undone: the next holder finishes it
  };
  // Makes a change that owes the log an event: |entry| goes on file, then
  // |change| runs (true once the change is made), then the event is written
  // through the hold's writer, under |lock| if one is given, the entry
  // rewritten with the event's record right before the write, and the entry
  // goes once the event is on the page. An event that cannot be written
  // stays owed, marked made. A later holder tells the operator whether an
  // event it found owed was written late, already on the page, or written
  // again (its page moved aside before the write was confirmed). A change
  // that returns false having changed the account file to the entry's
  // "after" numbers (an ad charged whose price could not be given back) is
  // marked to be undone (kNotMade) or, failing that, left open.
  ChangeResult MakeChange(const OwedChange& entry, const std::function<bool()>& change,
                          platform::FolderLock* lock = nullptr);

 private:
  LockedAccount(std::unique_ptr<platform::Lock> lock, std::string acc,
                const OwedEventWriter* writer);
  // kOnPage: made, and its event is on the page already.
  enum class Decision { kMade, kNotMade, kOnPage, kUnknown };
  Decision Decide(const OwedChange& change);
  Decision GiveBack(const OwedChange& change, const char* why);
  bool ReadOwed(std::string_view text, bool* dropped);
  bool ReadOpenRefunds();
  EventWrite WriteEvent(OwedChange& change, platform::FolderLock* lock);
  bool FinishCutShortCredit();
  bool FinishCredit(const std::string& record_name, const PendingDeposit& applying);
  bool SetAside(const std::string& name, const char* suffix);
  bool Remove(const std::string& name);
  bool SettleOwed();
  platform::Status WriteOwed();
  bool Fail(platform::Status status = platform::Status());
  platform::Status Note(platform::Status status);
  platform::Status Stopped(const char* operation, const std::string& name) const;

  std::unique_ptr<platform::Lock> lock_;
  std::string acc_;
  const OwedEventWriter* writer_;
  bool has_file_ = false;
  AccountNumbers stored_;
  std::string date_;
  std::string time_;
  PendingDeposits pending_;
  std::vector<OwedChange> owed_;
  std::optional<AccountNumbers> highest_;  // HighestNumbers()
  bool failed_ = false;
  platform::Status status_;  // status()
};

// A read-modify-write of the account file of |acc| under its exclusive
// lock (LockedAccount). |change| gets the numbers on file and the
// account's pending deposits, every one read, and returns false to leave
// the file as it is. kFailed also where a deposit cannot be read, or one
// is set aside: the change might have counted it. |status| tells the file
// failure behind a kFailed or kNoAccount.
UpdateResult UpdateAccountFile(
    const std::string& acc,
    const std::function<bool(AccountNumbers*, const PendingDeposits&)>& change,
    platform::Status* status = nullptr);

// Whether |amount| fits beside the balance of |stored| and every deposit of
// |pending| within the 32-bit range of a balance: no accepted deposit may
// be left that no credit can take.
bool FitsBesidePending(const AccountNumbers& stored, const PendingDeposits& pending,
                       int32_t amount);

// A read-modify-write of the account file of |acc| in one of the classic
// edition's own formats, which keeps no pending deposits, under the
// account's lock. |change| gets the file's text (CR LF line ends read as
// "\n" where the platform writes them) and returns false to leave the file
// as it is; the new text is written with mode 0600. kNoAccount if there is
// no usable file. |status| tells the file failure behind a kFailed or
// kNoAccount.
UpdateResult UpdateAccountText(const std::string& acc,
                               const std::function<bool(std::string*)>& change,
                               platform::Status* status = nullptr);

// UpdateAccountText for a classic store whose files |parse| reads and
// |format| writes: |change| gets the record on file. kNoAccount also for a
// file that |parse| does not take.
template <typename Record>
UpdateResult UpdateAccountRecord(const std::string& acc,
                                 std::optional<Record> (*parse)(std::string_view text),
                                 std::string (*format)(const Record& record),
                                 const std::function<bool(Record*)>& change,
                                 platform::Status* status = nullptr) {
  bool parsed = false;
  const UpdateResult result = UpdateAccountText(
      acc,
      [&](std::string* text) {
        std::optional<Record> record = parse(*text);
        parsed = record.has_value();
        if (!parsed || !change(&*record)) return false;
        *text = format(*record);
        return true;
      },
      status);
  return result == UpdateResult::kDeclined && !parsed ? UpdateResult::kNoAccount : result;
}

}  // namespace account

#endif  // ZELB_ACCOUNT_ACCOUNT_STORE_H_
