#include "teller/account_charge.h"

#include "account/account_file.h"

namespace {

bool ChargeSignInBalance(Bank& bank, int32_t amount) {
  if (bank.Balance < amount) return false;
  bank.Balance -= amount;
  bank.SaveAcc();
  return true;
}

}  // namespace

bool ChargeAccount(Bank& bank, int32_t amount) {
  const account::UpdateResult result =
      account::UpdateAccountFile(bank.Acc, [&](account::StoredNumbers* stored) {
        account::PlainNumbers plain = account::Decrypt(*stored, bank.Pass);
        const bool covered = plain.Balance >= amount;
        if (covered) plain.Balance -= amount;
        bank.Balance = plain.Balance;
        *stored = account::Encrypt(plain);
        return covered;
      });
  switch (result) {
    case account::UpdateResult::kWritten:
    case account::UpdateResult::kFailed:
      bank.Encrypt();  // the record's stored numbers follow its balance
      return true;
    case account::UpdateResult::kDeclined:
      return false;
    case account::UpdateResult::kNoAccount:
      break;
  }
  return ChargeSignInBalance(bank, amount);
}
