// Charging the signed-in account: the withdrawal and the ad purchase.
#ifndef ZELB_TELLER_ACCOUNT_CHARGE_H_
#define ZELB_TELLER_ACCOUNT_CHARGE_H_

#include <cstdint>

#include "teller/bank.h"

// Takes |amount| from the balance of |bank|'s account as it stands on file,
// read again under the file's exclusive lock, so that a deposit settled
// since the sign-in is kept. |bank|.Balance is left holding that balance,
// after the charge if it was made.
//
// Returns false, writing nothing, when the balance on file is below
// |amount|. A file that cannot be read under the lock is charged from the
// balance read at sign-in and saved whole (Bank::SaveAcc). A new file that
// cannot be written is not reported: the charge stands in the record only.
bool ChargeAccount(Bank& bank, int32_t amount);

#endif  // ZELB_TELLER_ACCOUNT_CHARGE_H_
