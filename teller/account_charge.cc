/*
 * Takes an amount from the signed-in account under one hold of its lock, so that the balance
 * checked is the balance replaced. The numbers on file are decrypted with the session's password,
 * reduced and encrypted again; the session's record follows only once the outcome is known. A try
 * that fails hands its status up, and the cause is reported once, after the last try.
 */
#include "teller/account_charge.h"

#include <memory>

#include "htmllog/activity_log.h"
#include "platform/operator_log.h"
#include "teller/owed_events.h"

std::optional<account::AccountNumbers> Charged(const Bank& bank,
                                               const account::AccountNumbers& stored,
                                               int32_t amount) {
  account::AccountNumbers plain = account::Decrypt(stored, bank.Pass);
  // An amount equal to the balance is covered: 1000 from 1000 leaves 0, while 1000 from 999 gives
  // nullopt.
  if (plain.Balance < amount) return std::nullopt;
  plain.Balance -= amount;
  return account::Encrypt(plain);
}

void TakeBalance(Bank& bank, const account::AccountNumbers& stored) {
  bank.Balance = account::Decrypt(stored, bank.Pass).Balance;
  bank.Encrypt();  // the record's stored numbers follow its balance
}

namespace {

// One try of WithdrawFromAccount; |status| tells why kFailed, with nothing
// changed.
ChargeResult WithdrawOnce(Bank& bank, int32_t amount, platform::Status* status) {
  account::HoldFailure failure;
  const std::unique_ptr<account::LockedAccount> account =
      account::LockedAccount::Open(bank.Acc, &failure, &OwedEvents());
  if (!account) {
    *status = failure.status;
    return ChargeResult::kFailed;
  }
  const std::optional<account::AccountNumbers> after = Charged(bank, account->stored(), amount);
  if (!after) {
    // The balance on file may have moved since the sign-in, so the session takes it over even
    // though nothing is charged.
    TakeBalance(bank, account->stored());
    return ChargeResult::kNotCovered;
  }
  account::OwedChange entry = account->NewChange(bank.AccNum, kLogWithdraw, amount);
  entry.proof = account::OwedChange::Proof::kNumbers;
  entry.before = account->stored();
  entry.after = *after;
  const auto made = account->MakeChange(entry, [&] { return account->Write(*after).ok(); });
  if (made != account::LockedAccount::ChangeResult::kMade) {
    *status = account->status();
    return ChargeResult::kFailed;
  }
  // Only after kMade: on kFailed the caller relies on the session's balance being as it was.
  TakeBalance(bank, *after);
  return ChargeResult::kCharged;
}

}  // namespace

ChargeResult WithdrawFromAccount(Bank& bank, int32_t amount) {
  // A lock file that lost its name refuses the hold before its change: the
  // hold is made again under locks taken anew.
  platform::Status status;
  const ChargeResult charged = platform::TryWhileLockFileLost(
      [&](platform::Status* failure, bool*) { return WithdrawOnce(bank, amount, failure); },
      &status);
  if (charged == ChargeResult::kFailed) platform::Report(status);
  return charged;
}
