// The account file of the current edition, shared by teller and slowpay.
//
// An account lives in the file named by the account number as typed plus
// ".zb". It holds three signed decimal integers, one per line: the scrambled
// balance, the scrambled account number and the scrambled password. The
// scrambling is an exclusive or: number and balance with the password,
// the password with the fixed mask kMask.
#ifndef ZELB_ACCOUNT_ACCOUNT_FILE_H_
#define ZELB_ACCOUNT_ACCOUNT_FILE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace account {

// The mask of the stored password. Stored files depend on it: never change.
constexpr int32_t kMask = 0x5A;

// An account's three numbers, in the clear or each in its stored form.
struct AccountNumbers {
  int32_t AccNum = 0;
  int32_t Pass = 0;
  int32_t Balance = 0;
};

// The stored form of the numbers |plain|.
AccountNumbers Encrypt(const AccountNumbers& plain);
// Unscrambles with |pass|, the account's password as typed: the number with
// |pass|, then the password from its stored form, then the balance with the
// password just unscrambled.
AccountNumbers Decrypt(const AccountNumbers& stored, int32_t pass);
// Whether |pass|, a password's value, is the password of |stored|.
bool PasswordMatches(const AccountNumbers& stored, int32_t pass);

// "<acc>.zb".
std::string AccountFileName(const std::string& acc);

// True when |acc| is one to five decimal digits, the only account values
// whose file the worker settles: no other names a file of the working
// folder that it may write.
bool IsAccountValue(const std::string& acc);

// The file's text: the three numbers in plain decimal, each with a line end.
std::string FormatAccountFile(const AccountNumbers& stored);
// Reads three signed decimal integers separated by any white space. Fails
// when the text holds fewer, or something else where one is due.
std::optional<AccountNumbers> ParseAccountFile(std::string_view text);

// The largest file that can be an account file: three numbers, or the
// classic edition's three scrambled fields, are far shorter. A larger file
// counts as unreadable and is not read.
constexpr uint64_t kMaxAccountFileSize = 4096;

// The bytes of the account file of |acc| (with |text|, CR LF line ends read
// as "\n" where the platform writes them). std::nullopt when it is missing,
// unusable or too large.
std::optional<std::string> ReadAccountText(const std::string& acc, bool text = false);

// Reads the account file of |acc|. std::nullopt when it is missing,
// unusable or too large, or does not hold three numbers.
std::optional<AccountNumbers> ReadAccountFile(const std::string& acc);

// Whether anything, file or not, has the name of |acc|'s account file: an
// account number that is taken.
bool AccountFileExists(const std::string& acc);

// The slot of |acc|'s lock among the locks of the working folder
// (platform::Lock): one of its own for every account value, none of them
// the folder lock's (other texts may share one, which only makes them wait
// for each other). The lock guards the account file and its temporary
// name, and the account's pending deposits.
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

// Replaces the existing account file of |acc| with |text| (mode 0600) under
// its lock, for the classic edition's own formats. False, with the file as
// it was, if there is no usable file to replace, the lock cannot be had or
// the write failed.
bool RewriteAccountFile(const std::string& acc, std::string_view text);

enum class UpdateResult {
  kWritten,    // the change agreed and the new numbers are on file
  kDeclined,   // the change returned false; nothing written
  kNoAccount,  // no usable account file, or it does not hold three numbers
  kFailed,     // the lock could not be had, or a new file could not be
               // written; the old one stays
};

// The account file of |acc| held under its exclusive lock for a
// read-modify-write. Any deposit's credit to it that was cut short is
// finished (ResolveDeposits) before Open returns, so that no holder of the
// lock can skip it. The lock is released when the object is destroyed.
class LockedAccount {
 public:
  // Takes |acc|'s lock, waiting for another holder, and reads its file.
  // nullptr, with |failure| set to kNoAccount or kFailed, if it cannot.
  static std::unique_ptr<LockedAccount> Open(const std::string& acc, UpdateResult* failure);

  const std::string& acc() const { return acc_; }
  // The numbers on file.
  const AccountNumbers& stored() const { return stored_; }
  // Replaces the account file with |stored| (mode 0600), on disk before it
  // returns. False if the write failed; the old file is then untouched.
  bool Write(const AccountNumbers& stored);

 private:
  LockedAccount(std::unique_ptr<platform::Lock> lock, std::string acc, AccountNumbers stored);
  std::unique_ptr<platform::Lock> lock_;
  std::string acc_;
  AccountNumbers stored_;
};

// A read-modify-write of the account file of |acc| under its exclusive
// lock (LockedAccount). |change| gets the numbers on file and returns false
// to leave the file as it is.
UpdateResult UpdateAccountFile(const std::string& acc,
                               const std::function<bool(AccountNumbers*)>& change);

}  // namespace account

#endif  // ZELB_ACCOUNT_ACCOUNT_FILE_H_
