#include "slowpay/settlement.h"

#include <cctype>
#include <limits>
#include <memory>
#include <optional>

#include "account/account_file.h"
#include "account/number_text.h"
#include "account/pending_deposit.h"
#include "platform/clock.h"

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

account::StoredNumbers Stored() {
  account::StoredNumbers stored;
  stored.Balance_Enc = Balance_Enc;
  stored.AccNum_Enc = AccNum_Enc;
  stored.Pass_Enc = Pass_Enc;
  return stored;
}

void SetStored(const account::StoredNumbers& stored) {
  Balance_Enc = stored.Balance_Enc;
  AccNum_Enc = stored.AccNum_Enc;
  Pass_Enc = stored.Pass_Enc;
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

bool OpenAcc(platform::LockedFile& file) {
  std::string text;
  if (!file.ReadAll(&text, account::kMaxAccountFileSize)) return false;
  const std::optional<account::StoredNumbers> stored = account::ParseAccountFile(text);
  if (!stored) return false;
  SetStored(*stored);
  return true;
}

void Decrypt() {
  const account::PlainNumbers plain = account::Decrypt(Stored(), Pass);
  AccNum = plain.AccNum;
  Pass = plain.Pass;
  Balance = plain.Balance;
}

void Encrypt() {
  account::PlainNumbers plain;
  plain.AccNum = AccNum;
  plain.Pass = Pass;
  plain.Balance = Balance;
  SetStored(account::Encrypt(plain));
}

bool SaveAcc(platform::LockedFile& file) {
  Encrypt();
  return account::WriteAccountFile(file, Stored());
}

void Settle(int32_t pass, int32_t deposit) {
  const std::unique_ptr<platform::LockedFile> file =
      platform::LockedFile::Open(account::AccountFileName(Acc));
  if (!file || !OpenAcc(*file)) return;
  // A deposit's credit cut short is finished before this one.
  account::StoredNumbers stored = Stored();
  if (!account::ResolveDeposits(Acc, *file, &stored)) return;
  SetStored(stored);
  Pass = pass;
  Decrypt();
  if (Pass != pass) return;
  if (!Credit(deposit)) return;
  SaveAcc(*file);
}

}  // namespace slowpay
