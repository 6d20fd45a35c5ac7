#include "slowpay/settlement.h"

#include <cctype>
#include <limits>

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
  const int64_t sum = int64_t{Balance} + deposit;
  if (sum > std::numeric_limits<int32_t>::max()) return false;
  Balance = static_cast<int32_t>(sum);
  return true;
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
  return settled;
}

}  // namespace slowpay
