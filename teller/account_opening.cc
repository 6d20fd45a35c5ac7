#include <iostream>

#include "account/account_file.h"
#include "account/number_text.h"
#include "htmllog/activity_log.h"
#include "platform/command.h"
#include "teller/bank.h"
#include "teller/keypad.h"
#include "teller/not_completed.h"

namespace {

const char kAccountExists[] = "The account alerady exist, please input a new number\n";

std::string KeypadEntry(const char* prompt) {
  std::string entry;
  std::cout << prompt;
  readKeypad(entry, KeypadEcho::kMasked);
  std::cout << "\n";
  return entry;
}

void LogRefusal(int32_t account, const std::string& bg_image) {
  WriteLog(account, kLogOpenAccount, 0, kLogRejected, bg_image);
}

// Asks until an account number of five digits is typed, free, not all
// zeros and confirmed; leaves it in |bank|.Acc.
void ChooseAccountNumber(Bank& bank) {
  for (;;) {
    const std::string TempAcc = KeypadEntry("Please choose input your desired account number (xxxxx): ");
    bank.Acc = TempAcc;
    if (TempAcc.size() != 5) {
      std::cout << "The account number must be 5 digits\n";
      LogRefusal(digitValue(TempAcc), bank.BgImage);
      continue;
    }
    if (account::AccountFileExists(TempAcc)) {
      std::cout << kAccountExists;
      LogRefusal(digitValue(TempAcc), bank.BgImage);
      continue;
    }
    if (TempAcc == "00000") {
      std::cout << "NON ZERO account number please!\n";
      continue;
    }
    const std::string TempAcc2 = KeypadEntry("Please comfirm: ");
    if (digitValue(TempAcc) == digitValue(TempAcc2)) return;
    std::cout << "Please try again!\n";
    LogRefusal(digitValue(TempAcc2), bank.BgImage);
  }
}

// Asks until a password of five digits is typed and confirmed; leaves it
// in |bank|.Pwd.
void ChoosePassword(Bank& bank) {
  const int32_t account = digitValue(bank.Acc);
  for (;;) {
    const std::string TempPass = KeypadEntry("Please input your password: ");
    bank.Pwd = TempPass;
    if (bank.Pwd.size() != 5) {
      std::cout << "The password must be 5 digit\n";
      LogRefusal(account, bank.BgImage);
      continue;
    }
    const std::string TempPass2 = KeypadEntry("Please comfirm: ");
    if (digitValue(TempPass) == digitValue(TempPass2)) return;
    std::cout << "Please try again!\n";
    LogRefusal(account, bank.BgImage);
  }
}

}  // namespace

bool Bank::SetAccount() {
  platform::RunCommand(Cls);
  yAd();
  for (;;) {
    ChooseAccountNumber(*this);
    AccNum = digitValue(Acc);
    ChoosePassword(*this);
    Pass = digitValue(Pwd);
    Balance = 0;
    Encrypt();
    // Created exclusively: an account that another front end opened since
    // the existence check is refused like any existing one.
    const platform::CreateResult created =
        account::CreateAccountFile(Acc, Stored());
    if (created == platform::CreateResult::kCreated) break;
    if (created == platform::CreateResult::kFailed) {
      std::cout << kNotCompleted;
      LogRefusal(AccNum, BgImage);
      return false;
    }
    std::cout << kAccountExists;
    LogRefusal(AccNum, BgImage);
  }
  platform::RunCommand(Cls);
  WriteLog(AccNum, kLogOpenAccount, 0, kLogApproved, BgImage);
  return true;
}
