#include "slowpay/settlement.h"

#include <cctype>
#include <limits>
#include <memory>

#include "account/account_file.h"
#include "account/account_store.h"
#include "platform/clock.h"
#include "platform/operator_log.h"
#include "text/number_text.h"

namespace slowpay {

std::string Acc;
int32_t AccNum = 0;
int32_t Pass = 0;
int32_t Balance = 0;
int32_t AccNum_Enc = 0;
int32_t Pass_Enc = 0;
int32_t Balance_Enc = 0;

namespace {

// char2String cuts longer text here: "123456" becomes "12345", while "777" stays whole.
constexpr size_t kFieldLength = 5;

account::AccountNumbers Stored() {
  account::AccountNumbers stored;
  stored.Balance = Balance_Enc;
  stored.AccNum = AccNum_Enc;
  stored.Pass = Pass_Enc;
  return stored;
}

void SetStored(const account::AccountNumbers& stored) {
  Balance_Enc = stored.Balance;
  AccNum_Enc = stored.AccNum;
  Pass_Enc = stored.Pass;
}

// Adds |deposit| to Balance. False, with Balance unchanged, for a negative
// deposit or a sum beyond the 32-bit range.
bool Credit(int32_t deposit) {
  if (deposit < 0) return false;
  // With a deposit of 0 or more only the upper limit can be passed. The sum is taken in 64 bits
  // because 2147483000 + 648 = 2147483648 would overflow 32.
  const int64_t sum = int64_t{Balance} + deposit;
  if (sum > std::numeric_limits<int32_t>::max()) return false;
  Balance = static_cast<int32_t>(sum);
  return true;
}

// Whether |failure| is of an account that has no file, which nothing
// credits: a file that is there but cannot be read is a failed step.
bool NoAccount(const account::HoldFailure& failure) {
  return failure.result == account::UpdateResult::kNoAccount &&
         (failure.status.ok() || failure.status.missing());
}

// Tells the system log that the hand credit of |deposit| was not made, and
// why: run by hand, it can be run again.
void NotMade(int32_t deposit, const platform::Status& why) {
  const std::string cause =
      why.ok() ? "the account is blocked until its open entries are decided" : why.ToString();
  platform::ReportLine(Acc + ": hand credit of " + int2Str(deposit) + " not made: " + cause +
                       "; run it again");
}

// Puts the hand credit of |deposit|, which could not be made at once, on
// file as a pending deposit due now, in a hold of its own: the next program
// that can settle the account credits it. Refused as the credit would be
// (another password, a negative amount, no room in the 32-bit balance
// beside the deposits pending and the highest balance that the open entries
// may leave) without a word, as a hand credit refused at once is.
void RecordHandCredit(int32_t pass, int32_t deposit) {
  account::HoldFailure failure;
  const std::unique_ptr<account::LockedAccount> account =
      account::LockedAccount::HoldToRecord(Acc, &failure);
  if (!account) {
    if (!NoAccount(failure)) NotMade(deposit, failure.status);
    return;
  }
  if (!account::PasswordMatches(account->stored(), pass) || deposit < 0) return;
  bool set_aside = false;
  if (!account->ReadDeposits(nullptr, &set_aside)) {
    NotMade(deposit, account->status());
    return;
  }
  if (set_aside) {
    NotMade(deposit, platform::Status::Error("count", Acc, "a deposit was set aside meanwhile"));
    return;
  }
  if (!account::FitsBesidePending(account->HighestNumbers(), account->pending(), deposit)) return;
  const int64_t now = platform::SecondsSinceEpoch();
  const std::string name = account->FreeDepositName(now);
  platform::Status recorded =
      name.empty() ? platform::Status::Error("create", Acc, "no free name for a deposit")
                   : account->Record(name, deposit, now);
  if (!recorded) {
    NotMade(deposit, recorded);
    return;
  }
  platform::ReportLine(Acc + ": hand credit of " + int2Str(deposit) + " recorded as " + name);
}

}  // namespace

std::string char2String(const std::string& temp) { return temp.substr(0, kFieldLength); }

int32_t str2Int(const std::string& temp) { return digitValue(temp); }

void wait(int64_t seconds) { platform::SleepSeconds(seconds); }

void OpenAcc(const account::AccountNumbers& stored) { SetStored(stored); }

void Decrypt() {
  const account::AccountNumbers plain = account::Decrypt(Stored(), Pass);
  AccNum = plain.AccNum;
  Pass = plain.Pass;
  Balance = plain.Balance;
}

void Encrypt() {
  account::AccountNumbers plain;
  plain.AccNum = AccNum;
  plain.Pass = Pass;
  plain.Balance = Balance;
  SetStored(account::Encrypt(plain));
}

void SaveAcc(account::AccountNumbers* stored) {
  Encrypt();
  *stored = Stored();
}

account::UpdateResult Settle(int32_t pass, int32_t deposit) {
  // The update finishes first any deposit's credit cut short. A lock file
  // that lost its name refuses it before its write: it is made again under
  // a lock taken anew.
  platform::Status status;
  const account::UpdateResult settled = platform::TryWhileLockFileLost(
      [pass, deposit](platform::Status* failure, bool*) {
        return account::UpdateAccountFile(
            Acc,
            [pass, deposit](account::AccountNumbers* stored,
                            const account::PendingDeposits& pending) {
              OpenAcc(*stored);
              if (!account::PasswordMatches(*stored, pass)) return false;
              // What is pending counts: no accepted deposit may be left without room.
              if (!account::FitsBesidePending(*stored, pending, deposit)) return false;
              Pass = pass;
              Decrypt();
              if (!Credit(deposit)) return false;
              SaveAcc(stored);
              return true;
            },
            failure);
      },
      &status);
  platform::Report(status);
  // Accepted money is never dropped: what cannot be credited now is put on
  // file for the next program that can.
  const bool failed =
      settled == account::UpdateResult::kFailed ||
      (settled == account::UpdateResult::kNoAccount && !status.ok() && !status.missing());
  if (failed) RecordHandCredit(pass, deposit);
  return failed ? account::UpdateResult::kFailed : settled;
}

}  // namespace slowpay
