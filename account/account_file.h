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

// The file's text: the three numbers in plain decimal, each with a line end.
std::string FormatAccountFile(const StoredNumbers& stored);
// Reads three signed decimal integers separated by any white space. Fails
// when the text holds fewer, or something else where one is due.
std::optional<StoredNumbers> ParseAccountFile(std::string_view text);

// Reads the account file of |acc|. std::nullopt when it cannot be opened or
// does not hold three numbers.
std::optional<StoredNumbers> ReadAccountFile(const std::string& acc);

// Replaces the account file of |acc| atomically (mode 0600). False if the
// write failed; the old file is then untouched.
bool WriteAccountFile(const std::string& acc, const StoredNumbers& stored);

// Creates the account file of |acc| (mode 0600), never replacing one that
// exists: kExists if it does, also when another process created it between
// an earlier existence check and this call.
platform::CreateResult CreateAccountFile(const std::string& acc,
                                         const StoredNumbers& stored);

// A read-modify-write of the account file of |acc| under its exclusive
// lock. |change| gets the numbers on file and returns false to leave the
// file as it is.
enum class UpdateResult {
  kWritten,    // |change| agreed and the new numbers are on file
  kDeclined,   // |change| returned false; nothing written
  kNoAccount,  // no readable account file
  kFailed,     // the new file could not be written; the old one stays
};
UpdateResult UpdateAccountFile(const std::string& acc,
                               const std::function<bool(StoredNumbers*)>& change);

}  // namespace account

#endif  // ZELB_ACCOUNT_ACCOUNT_FILE_H_
