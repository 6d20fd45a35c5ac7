// The account files held under their locks: every read-modify-write of an
// account file, every creation of one, and the journal of pending deposits
// (account/deposit_record.h) that credits each deposit exactly once,
// whatever program or machine stops on the way.
//
// A credit is made under the account's lock in two steps: the deposit's
// record first gets the account file's numbers before and after it (state
// "applying"), then the account file gets the new numbers, then the record
// goes. Every holder of the account's lock first finishes any credit that
// was cut short: LockedAccount::Open does so before it returns, and it is
// the only way to hold the current edition's account file for a change. An
// account that still holds the "before" numbers gets the "after" ones, one
// that holds the "after" numbers is done; a record whose numbers do not add
// up, or an account that holds neither, is left as it is, never credited
// twice.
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
// written; no file is left then. CreateAccountFile does so with the current
// edition's |stored| numbers; CreateAccountText is also for the classic
// edition's own formats.
platform::CreateResult CreateAccountText(const std::string& acc, std::string_view text);
platform::CreateResult CreateAccountFile(const std::string& acc, const AccountNumbers& stored);

// The lock that guards |path| if it is an account file or a pending
// deposit's file (platform::TemporaryGuard): the account's slot.
std::optional<uint64_t> AccountGuardOf(const std::string& path);

// The guard of the account files, the pending deposits' files and
// |folder_files|, which the folder lock guards: what a program gives
// platform::RemoveStaleTemporaries at its start, with the folder files that
// it writes.
platform::TemporaryGuard TemporaryGuardOf(std::vector<std::string> folder_files);

enum class UpdateResult {
  kWritten,    // the change agreed and the new numbers are on file
  kDeclined,   // the change returned false; nothing written
  kNoAccount,  // no usable account file, or it does not hold three numbers
  kFailed,     // the lock could not be had, an interrupted credit could not
               // be finished, or a new file could not be written; the old
               // one stays
};

// The deposits of an account that wait for their credit, by the names of
// their files, as read.
using PendingDeposits = std::map<std::string, PendingDeposit>;

// The account file of |acc| held under its exclusive lock, with every
// interrupted credit to it finished. The lock is released when the object
// is destroyed.
class LockedAccount {
 public:
  // Takes |acc|'s lock, waiting for another holder, reads its file and its
  // deposits' records, and finishes the credits to it that were cut short.
  // A deposit's file that was read whole and holds no record of a deposit
  // to |acc| due when its name says is renamed with kDamagedSuffix, never
  // credited; one that cannot be read (a share may fail for a moment) stays
  // as it is. nullptr, with |failure| set, if there is no usable account
  // file (kNoAccount), or if the lock cannot be had, the folder cannot be
  // listed or a credit cannot be finished (kFailed).
  static std::unique_ptr<LockedAccount> Open(const std::string& acc, UpdateResult* failure);

  const std::string& acc() const { return acc_; }
  // The numbers on file.
  const AccountNumbers& stored() const { return stored_; }
  // The account's deposits that wait for their credit.
  const PendingDeposits& pending() const { return pending_; }

  // Replaces the account file with |stored| (mode 0600), on disk before it
  // returns. False if the write failed; the old file is then untouched.
  bool Write(const AccountNumbers& stored);

  // Puts a new pending deposit of |amount|, falling due at |due|, on file
  // with the account's password as stored: complete and on disk before it
  // returns, or not at all. Its name goes to |name|. False if it could not
  // be written.
  bool Record(int32_t amount, int64_t due, std::string* name);

  enum class CreditResult {
    kCredited,  // the account holds the new numbers and the deposit is gone
    kRefused,   // gone without a credit, as the worker refuses one: its
                // password is not the account's, its amount is negative or
                // the sum leaves the 32-bit range
    kFailed,    // a file could not be written; the deposit waits
  };
  // Credits the deposit of the file |name|, one of pending(), in the
  // journal's two steps; it is then no longer pending.
  CreditResult Credit(const std::string& name);

 private:
  LockedAccount(std::unique_ptr<platform::Lock> lock, std::string acc, AccountNumbers stored);
  bool ReadDeposits();
  bool FinishCredit(const std::string& name, const PendingDeposit& applying);

  std::unique_ptr<platform::Lock> lock_;
  std::string acc_;
  AccountNumbers stored_;
  PendingDeposits pending_;
};

// A read-modify-write of the account file of |acc| under its exclusive
// lock (LockedAccount). |change| gets the numbers on file and returns false
// to leave the file as it is.
UpdateResult UpdateAccountFile(const std::string& acc,
                               const std::function<bool(AccountNumbers*)>& change);

// A read-modify-write of the account file of |acc| in one of the classic
// edition's own formats, which keeps no pending deposits, under the
// account's lock. |change| gets the file's text (CR LF line ends read as
// "\n" where the platform writes them) and returns false to leave the file
// as it is; the new text is written with mode 0600. kNoAccount if there is
// no usable file.
UpdateResult UpdateAccountText(const std::string& acc,
                               const std::function<bool(std::string*)>& change);

// UpdateAccountText for a classic store whose files |parse| reads and
// |format| writes: |change| gets the record on file. kNoAccount also for a
// file that |parse| does not take.
template <typename Record>
UpdateResult UpdateAccountRecord(const std::string& acc,
                                 std::optional<Record> (*parse)(std::string_view text),
                                 std::string (*format)(const Record& record),
                                 const std::function<bool(Record*)>& change) {
  bool parsed = false;
  const UpdateResult result = UpdateAccountText(acc, [&](std::string* text) {
    std::optional<Record> record = parse(*text);
    parsed = record.has_value();
    if (!parsed || !change(&*record)) return false;
    *text = format(*record);
    return true;
  });
  return result == UpdateResult::kDeclined && !parsed ? UpdateResult::kNoAccount : result;
}

}  // namespace account

#endif  // ZELB_ACCOUNT_ACCOUNT_STORE_H_
