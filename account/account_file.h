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
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace account {

// The mask of the stored password. Stored files depend on it: never change.
constexpr int32_t kMask = 0x5A;

// An account's three numbers in the clear.
struct PlainNumbers {
  int32_t AccNum = 0;
  int32_t Pass = 0;
  int32_t Balance = 0;
};

// The three numbers as stored, in the file's line order.
struct StoredNumbers {
  int32_t Balance_Enc = 0;
  int32_t AccNum_Enc = 0;
  int32_t Pass_Enc = 0;
};

StoredNumbers Encrypt(const PlainNumbers& plain);
// Unscrambles with |pass|, the account's password as typed: the number with
// |pass|, then the password from its stored form, then the balance with the
// password just unscrambled.
PlainNumbers Decrypt(const StoredNumbers& stored, int32_t pass);

// "<acc>.zb".
std::string AccountFileName(const std::string& acc);

// True when |acc| is one to five decimal digits, the only account values
// whose file the worker settles: no other names a file of the working
// folder that it may write.
bool IsAccountValue(const std::string& acc);

// The file's text: the three numbers in plain decimal, each with a line end.
std::string FormatAccountFile(const StoredNumbers& stored);
// Reads three signed decimal integers separated by any white space. Fails
// when the text holds fewer, or something else where one is due.
std::optional<StoredNumbers> ParseAccountFile(std::string_view text);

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
std::optional<StoredNumbers> ReadAccountFile(const std::string& acc);

// Whether anything, file or not, has the name of |acc|'s account file: an
// account number that is taken.
bool AccountFileExists(const std::string& acc);

// Replaces the account file held in |file| with |stored| (mode 0600), on
// disk before it returns. False if the write failed; the old file is then
// untouched.
bool WriteAccountFile(platform::LockedFile& file, const StoredNumbers& stored);

// Replaces the existing account file of |acc| with |text| (mode 0600) under
// its lock, for the classic edition's own formats. False, with the file as
// it was, if there is no usable file to replace or the write failed.
bool RewriteAccountFile(const std::string& acc, std::string_view text);

// Creates the account file of |acc| (mode 0600), never replacing one that
// exists: kExists if it does, also when another process created it between
// an earlier existence check and this call. kFailed if the file could not
// be written; no file is left then.
platform::CreateResult CreateAccountFile(const std::string& acc,
                                         const StoredNumbers& stored);

// A read-modify-write of the account file of |acc| under its exclusive
// lock. Any deposit's credit to it that was cut short is finished first
// (ResolveDeposits). |change| gets the numbers on file and returns false to
// leave the file as it is.
enum class UpdateResult {
  kWritten,    // |change| agreed and the new numbers are on file
  kDeclined,   // |change| returned false; nothing written
  kNoAccount,  // no usable account file, or it does not hold three numbers
  kFailed,     // a new file could not be written; the old one stays
};
UpdateResult UpdateAccountFile(const std::string& acc,
                               const std::function<bool(StoredNumbers*)>& change);

}  // namespace account

#endif  // ZELB_ACCOUNT_ACCOUNT_FILE_H_
