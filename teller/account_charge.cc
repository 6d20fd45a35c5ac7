#include "teller/account_charge.h"

#include "account/account_file.h"

ChargeResult ChargeAccount(Bank& bank, int32_t amount) {
  int32_t balance_on_file = 0;
  const account::UpdateResult result =
      account::UpdateAccountFile(bank.Acc, [&](account::AccountNumbers* stored) {
        account::AccountNumbers plain = account::Decrypt(*stored, bank.Pass);
        const bool covered = plain.Balance >= amount;
        if (covered) plain.Balance -= amount;
        balance_on_file = plain.Balance;
        *stored = account::Encrypt(plain);
        return covered;
      });
  switch (result) {
    case account::UpdateResult::kWritten:
      bank.Balance = balance_on_file;
      bank.Encrypt();  // the record's stored numbers follow its balance
      return ChargeResult::kCharged;
    case account::UpdateResult::kDeclined:
      bank.Balance = balance_on_file;
      bank.Encrypt();
      return ChargeResult::kNotCovered;
    case account::UpdateResult::kNoAccount:
    case account::UpdateResult::kFailed:
      break;
  }
  return ChargeResult::kFailed;
}
