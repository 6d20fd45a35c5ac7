/*
 * Charges an amount to the balance on file while the account's lock is held, then brings the
 * record in line with the file. ChargeAccount takes the lock, ChargeHeldAccount does the work.
 */
#include "teller/account_charge.h"

#include <memory>

ChargeResult ChargeAccount(Bank& bank, int32_t amount) {
  account::UpdateResult failure = account::UpdateResult::kFailed;
  const std::unique_ptr<account::LockedAccount> account =
      account::LockedAccount::Open(bank.Acc, &failure);
  return account ? ChargeHeldAccount(bank, *account, amount) : ChargeResult::kFailed;
}

ChargeResult ChargeHeldAccount(Bank& bank, account::LockedAccount& account, int32_t amount) {
  account::AccountNumbers plain = account::Decrypt(account.stored(), bank.Pass);
  const bool covered = plain.Balance >= amount;
  if (covered) plain.Balance -= amount;
  // Returning here leaves |bank| untouched, since its balance is set only further down.
  if (covered && !account.Write(account::Encrypt(plain))) return ChargeResult::kFailed;
  bank.Balance = plain.Balance;
  bank.Encrypt();  // the record's stored numbers follow its balance
  return covered ? ChargeResult::kCharged : ChargeResult::kNotCovered;
}
