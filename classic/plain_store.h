// The plain account store of the classic builds without the text cipher.
//
// The account typed as <acc> lives in "<acc>.zb": three lines, each one
// signed decimal number and a line end, in this order: the balance, the
// account number, the password. The numbers are stored as they are, and
// read back whatever file name they stand under.
#ifndef ZELB_CLASSIC_PLAIN_STORE_H_
#define ZELB_CLASSIC_PLAIN_STORE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_file.h"
#include "account/account_store.h"
#include "platform/file.h"

namespace classic {

// True when |acc| holds nothing but the digits 0 to 9 (the empty text
// included). Any other text never names a plain account file.
bool IsDigitText(const std::string& acc);

// The file's text for |numbers|.
std::string FormatPlainFile(const account::AccountNumbers& numbers);

// Reads three white-space-separated signed decimal numbers (balance,
// account number, password) from |text|. std::nullopt when they cannot all
// be read.
std::optional<account::AccountNumbers> ParsePlainFile(std::string_view text);

// Reads the file of |acc|. std::nullopt when |acc| is not a digit text, or
// the file cannot be opened or parsed; |status| tells a read's failure.
std::optional<account::AccountNumbers> ReadPlainFile(const std::string& acc,
                                                     platform::Status* status = nullptr);

// A read-modify-write of the file of |acc| under the account's lock:
// |change| gets the numbers on file and returns false to leave them; the new
// file replaces the old one atomically (mode 0600). kNoAccount when |acc|
// is not a digit text or its file cannot be read or parsed. |status| tells
// the file failure behind a kFailed or kNoAccount.
account::UpdateResult UpdatePlainFile(const std::string& acc,
                                      const std::function<bool(account::AccountNumbers*)>& change,
                                      platform::Status* status = nullptr);

// Creates the file of |acc| (mode 0600), never replacing one that exists:
// kExists if it does, also when it appeared a moment before; |status| tells
// why kFailed.
platform::CreateResult CreatePlainFile(const std::string& acc,
                                       const account::AccountNumbers& numbers,
                                       platform::Status* status = nullptr);

}  // namespace classic

#endif  // ZELB_CLASSIC_PLAIN_STORE_H_
