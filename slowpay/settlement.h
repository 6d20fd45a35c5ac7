// The settlement worker's account: the account named on its command line,
// held in process-wide values, and the operations that credit a deposit to
// its account file.
#ifndef ZELB_SLOWPAY_SETTLEMENT_H_
#define ZELB_SLOWPAY_SETTLEMENT_H_

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace slowpay {

// The account being settled, named like the front end's record fields.
extern std::string Acc;      // account number as text; names the account file
extern int32_t AccNum;       // the three numbers in the clear
extern int32_t Pass;
extern int32_t Balance;
extern int32_t AccNum_Enc;   // the three numbers as stored in the file
extern int32_t Pass_Enc;
extern int32_t Balance_Enc;

// The first five characters of |temp|, or all of it when shorter.
std::string char2String(const std::string& temp);

// The value of a decimal text: leading white space skipped, an optional
// sign, the digits up to the first other character; 0 when there are none.
// Values beyond the 32-bit range saturate at its limits.
int32_t str2Int(const std::string& temp);

// Sleeps |seconds| in one sleep that uses no processor time. A duration of
// 0 or less returns at once.
void wait(int64_t seconds);

// Reads the three stored numbers from |file|, the account file of Acc held
// under its lock, into Balance_Enc, AccNum_Enc and Pass_Enc. False when the
// file cannot be read or does not hold three numbers; nothing is changed.
bool OpenAcc(platform::LockedFile& file);

// Sets AccNum, Pass and Balance from the stored numbers. Pass must hold the
// password to check before the call; afterwards it holds the password
// unscrambled from the file.
void Decrypt();

// Sets the three stored numbers from AccNum, Pass and Balance.
void Encrypt();

// Scrambles the account and replaces |file|, the account file of Acc held
// under its lock, with it, as one atomic replacement. False if the file
// could not be written; the old file then stays as it was.
bool SaveAcc(platform::LockedFile& file);

// Adds |deposit| to the balance on file of account Acc, whose password is
// |pass|, holding the file's lock from the read to the write so that no
// other update is lost, and finishing first any deposit's credit to it that
// was cut short. Nothing is written when the file is missing or
// unreadable, the password differs from the stored one, |deposit| is
// negative, or the new balance would leave the 32-bit range.
void Settle(int32_t pass, int32_t deposit);

}  // namespace slowpay

#endif  // ZELB_SLOWPAY_SETTLEMENT_H_
