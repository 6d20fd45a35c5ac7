// The account file of the current edition, shared by teller and slowpay:
// its name, its format and its scrambling. account/account_store.h holds it
// under its lock.
//
// An account lives in the file named by the account number as typed plus
// ".zb". It holds three signed decimal integers, one per line: the scrambled
// balance, the scrambled account number and the scrambled password. The
// scrambling is an exclusive or: number and balance with the password,
// the password with the fixed mask kMask.
#ifndef ZELB_ACCOUNT_ACCOUNT_FILE_H_
#define ZELB_ACCOUNT_ACCOUNT_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace account {

// The mask of the stored password. Stored files depend on it: never change.
constexpr int32_t kMask = 0x5A;

// An account's three numbers, in the clear or each in its stored form.
struct AccountNumbers {
  int32_t AccNum = 0;
  int32_t Pass = 0;
  int32_t Balance = 0;

  friend bool operator==(const AccountNumbers&, const AccountNumbers&) = default;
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
// unusable or too large, with the read's failure in |status|.
std::optional<std::string> ReadAccountText(const std::string& acc, bool text = false,
                                           platform::Status* status = nullptr);

// Reads the account file of |acc|. std::nullopt when it is missing,
// unusable or too large (the read's failure in |status|), or does not hold
// three numbers (|status| OK).
std::optional<AccountNumbers> ReadAccountFile(const std::string& acc,
                                              platform::Status* status = nullptr);

// Whether anything, file or not, has the name of |acc|'s account file: an
// account number that is taken.
bool AccountFileExists(const std::string& acc);

}  // namespace account

#endif  // ZELB_ACCOUNT_ACCOUNT_FILE_H_
