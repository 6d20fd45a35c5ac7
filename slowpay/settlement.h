// The settlement worker's account: the account named on its command line,
// held in process-wide values, and the operations that credit a deposit to
// its account file.
#ifndef ZELB_SLOWPAY_SETTLEMENT_H_
#define ZELB_SLOWPAY_SETTLEMENT_H_

#include <cstdint>
#include <string>

#include "account/account_file.h"
#include "account/account_store.h"

namespace slowpay {

// The account being settled, named like the front end's record fields.
extern std::string Acc;  // account number as text; names the account file
extern int32_t AccNum;   // the three numbers in the clear
extern int32_t Pass;
extern int32_t Balance;
extern int32_t AccNum_Enc;  // the three numbers as stored in the file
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

// Takes |stored|, the three numbers read from the account file of Acc, into
// Balance_Enc, AccNum_Enc and Pass_Enc.
void OpenAcc(const account::AccountNumbers& stored);

// Sets AccNum, Pass and Balance from the stored numbers. Pass must hold the
// password to check before the call; afterwards it holds the password
// unscrambled from the file.
void Decrypt();

// Sets the three stored numbers from AccNum, Pass and Balance.
void Encrypt();

// Scrambles the account into |stored|, the numbers that replace the
// account file of Acc.
void SaveAcc(account::AccountNumbers* stored);

// Adds |deposit| to the balance on file of account Acc, whose password is
// |pass|, holding the file's lock from the read to the write so that no
// other update is lost, and finishing first any deposit's credit to it that
// was cut short. Nothing is written when the file is missing or
// unreadable, the password differs from the stored one, |deposit| is
// negative, the new balance and the deposits still pending would leave the
// 32-bit range, or a deposit pending cannot be read. kWritten once the
// credit is on file; a refusal (kDeclined) credits nothing. A credit that
// cannot be made now (an open entry of the events owed, a lock file that
// kept losing its name, a lock or a file that failed) gives kFailed and is
// put on file as a pending deposit due at once, in a new hold, for the next
// program that can settle the account; the system log tells its name
// ("12345: hand credit of 5 recorded as NAME"), or that it was not made and
// why ("12345: hand credit of 5 not made: CAUSE; run it again").
account::UpdateResult Settle(int32_t pass, int32_t deposit);

}  // namespace slowpay

#endif  // ZELB_SLOWPAY_SETTLEMENT_H_
