// Charging the signed-in account: the withdrawal and the ad purchase.
#ifndef ZELB_TELLER_ACCOUNT_CHARGE_H_
#define ZELB_TELLER_ACCOUNT_CHARGE_H_

#include <cstdint>
#include <optional>

#include "account/account_file.h"
#include "account/account_store.h"
#include "teller/bank.h"

enum class ChargeResult {
  kCharged,     // the new balance is on disk; |bank|.Balance holds it
  kNotCovered,  // the balance on file is below the amount; nothing written,
                // |bank|.Balance holds the balance on file
  kFailed,      // the account file could not be read or replaced; nothing
                // changed, |bank|.Balance as it was, and the cause is told
                // to the operator's log
};

// The numbers of |stored|, the account of |bank|, with |amount| taken from
// the balance on file; std::nullopt if the balance does not cover it.
std::optional<account::AccountNumbers> Charged(const Bank& bank,
                                               const account::AccountNumbers& stored,
                                               int32_t amount);

// Withdraws |amount| from the balance of |bank|'s account as it stands on
// file, read again under the file's exclusive lock, so that a deposit
// settled since the sign-in is kept, and logs the Approved withdrawal in
// the same hold (account::LockedAccount::MakeChange). A hold refused
// before its change because the lock file lost its name is made again
// (platform::TryWhileLockFileLost).
ChargeResult WithdrawFromAccount(Bank& bank, int32_t amount);

// Sets |bank|'s balance, and the stored numbers that follow it, from the
// numbers on file |stored|.
void TakeBalance(Bank& bank, const account::AccountNumbers& stored);

#endif  // ZELB_TELLER_ACCOUNT_CHARGE_H_
