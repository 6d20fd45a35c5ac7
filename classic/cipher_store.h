// The text-cipher account store of teller-classic.
//
// Each number of an account is stored as its decimal text, encoded in
// Base64 and then combined by XOR with a key, the decimal text of the
// password. The file of the account typed as <acc> is "<acc>.zb": three
// such fields, each followed by a line end, in the order balance, account
// number, password. Fields are byte strings that may hold any byte, NUL
// included.
//
// Field framing. A decimal text of n characters (1 to 11) gives a field of
// 4 * ceil(n / 3) bytes, so every field has 4, 8, 12 or 16 bytes. A field
// can hold line-end bytes, but only at the third or fourth byte of a
// four-byte group: the first byte of every group is the Base64 of a
// decimal character's high bits ("L" to "O") combined with a key byte ("0"
// to "9" or "-"), which is a byte from 0x60 to 0x7F. So a field ends at the
// first line end that begins 4, 8, 12 or 16 bytes after the field's start:
// no earlier one of those offsets can hold a line end. A scrambled field
// holds only the bytes 0x00 to 0x1F and 0x40 to 0x7F.
//
// The reader takes a file as three such fields when it can, followed by
// nothing; that reads back every file this store writes. Any other file of
// three lines none of which holds a byte from 0x09 to 0x0D is read line by
// line, each line one field byte for byte: a damaged field then reads as
// what it decodes to (0 when that is no number), and a damaged password
// field makes every password wrong.
#ifndef ZELB_CLASSIC_CIPHER_STORE_H_
#define ZELB_CLASSIC_CIPHER_STORE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_file.h"
#include "account/account_store.h"
#include "platform/file.h"

namespace classic {

// The three scrambled fields, in the file's order.
struct ScrambledFields {
  std::string Balance_Enc;
  std::string AccNum_Enc;
  std::string Pass_Enc;
};

// The decimal text of |number|, Base64-encoded and combined with |key|.
std::string ScrambleNumber(int32_t number, const std::string& key);
// The value that the C library's atoi (saturating) reads from |field|
// combined with |key| and Base64-decoded; 0 for a field that does not
// decode to a number.
int32_t UnscrambleNumber(const std::string& field, const std::string& key);

// The three numbers scrambled under the decimal text of their password.
// Deterministic: the same numbers always give the same fields.
ScrambledFields ScrambleAccount(const account::AccountNumbers& numbers);
// The three numbers unscrambled under |pwd|, the password as typed.
account::AccountNumbers UnscrambleAccount(const ScrambledFields& fields, const std::string& pwd);

// The typed password |pwd|, all of its bytes, scrambled under itself: the
// stored password field when |pwd| is the password's decimal text. So a
// password chosen with leading zeros signs in only typed without them, and
// an empty one never does.
std::string ScramblePassword(const std::string& pwd);
// True when |pwd| scrambles to the stored password field of |fields|.
bool PasswordMatches(const ScrambledFields& fields, const std::string& pwd);

// The file's bytes: each field as it is, then a line end.
std::string FormatCipherFile(const ScrambledFields& fields);
// The three fields of |bytes| by the framing above, or else its three
// lines; line ends are "\n" or "\r\n". std::nullopt when the bytes are
// neither.
std::optional<ScrambledFields> ParseCipherFile(std::string_view bytes);

// Reads the file of |acc|. std::nullopt when it cannot be opened or does
// not hold three fields; |status| tells a read's failure.
std::optional<ScrambledFields> ReadCipherFile(const std::string& acc,
                                              platform::Status* status = nullptr);

// A read-modify-write of the file of |acc| under the account's lock:
// |change| gets the fields on file and returns false to leave them; the new
// file replaces the old one atomically (mode 0600). kNoAccount when its file
// cannot be read or does not hold three fields. |status| tells the file
// failure behind a kFailed or kNoAccount.
account::UpdateResult UpdateCipherFile(const std::string& acc,
                                       const std::function<bool(ScrambledFields*)>& change,
                                       platform::Status* status = nullptr);

// Creates the file of |acc| (mode 0600), never replacing one that exists:
// kExists if it does, also when it appeared a moment before; |status| tells
// why kFailed.
platform::CreateResult CreateCipherFile(const std::string& acc, const ScrambledFields& fields,
                                        platform::Status* status = nullptr);

}  // namespace classic

#endif  // ZELB_CLASSIC_CIPHER_STORE_H_
