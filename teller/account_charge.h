// Charging the signed-in account: the withdrawal and the ad purchase.
#ifndef ZELB_TELLER_ACCOUNT_CHARGE_H_
#define ZELB_TELLER_ACCOUNT_CHARGE_H_

#include <cstdint>

#include "account/account_store.h"
#include "teller/bank.h"

enum class ChargeResult {
  kCharged,     // the new balance is on disk; |bank|.Balance holds it
  kNotCovered,  // the balance on file is below the amount; nothing written,
                // |bank|.Balance holds the balance on file
  kFailed,      // the account file could not be read or replaced; nothing
                // changed, |bank|.Balance as it was
};

// Takes |amount| from the balance of |bank|'s account as it stands on file,
// read again under the file's exclusive lock, so that a deposit settled
// since the sign-in is kept. A negative |amount| gives money back.
ChargeResult ChargeAccount(Bank& bank, int32_t amount);

// The same on |account|, |bank|'s account already held under its lock.
ChargeResult ChargeHeldAccount(Bank& bank, account::LockedAccount& account, int32_t amount);

#endif  // ZELB_TELLER_ACCOUNT_CHARGE_H_
