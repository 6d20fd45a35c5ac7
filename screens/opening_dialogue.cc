#include "screens/opening_dialogue.h"

#include <iostream>

#include "account/account_file.h"
#include "screens/not_completed.h"
#include "text/number_text.h"

namespace {

const char kAccountExists[] = "The account alerady exist, please input a new number\n";

bool IsFiveDigits(const std::string& text) {
  if (text.size() != 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Asks until an account number of five digits is typed, free and
// confirmed (and not all zeros where the edition says so).
void ChooseAccountNumber(const OpeningDialogue& dialogue, std::string* acc) {
  for (;;) {
    const std::string TempAcc =
        dialogue.entry("Please choose input your desired account number (xxxxx): ");
    *acc = TempAcc;
    if (!IsFiveDigits(TempAcc)) {
      std::cout << dialogue.account_length_message << "\n";
      dialogue.refused(digitValue(TempAcc));
      continue;
    }
    if (account::AccountFileExists(TempAcc)) {
      std::cout << kAccountExists;
      dialogue.refused(digitValue(TempAcc));
      continue;
    }
    if (dialogue.refuse_zero_account && TempAcc == "00000") {
      std::cout << "NON ZERO account number please!\n";
      continue;
    }
    const std::string TempAcc2 = dialogue.entry("Please comfirm: ");
    if (digitValue(TempAcc) == digitValue(TempAcc2)) return;
    std::cout << "Please try again!\n";
    dialogue.refused(digitValue(TempAcc2));
  }
}

// Asks until a password of five characters is typed and confirmed.
void ChoosePassword(const OpeningDialogue& dialogue, int32_t account, std::string* pwd) {
  for (;;) {
    const std::string TempPass = dialogue.entry("Please input your password: ");
    *pwd = TempPass;
    if (pwd->size() != 5) {
      std::cout << dialogue.password_length_message << "\n";
      dialogue.refused(account);
      continue;
    }
    const std::string TempPass2 = dialogue.entry("Please comfirm: ");
    if (digitValue(TempPass) == digitValue(TempPass2)) return;
    std::cout << "Please try again!\n";
    dialogue.refused(account);
  }
}

}  // namespace

bool OpenAccount(const OpeningDialogue& dialogue, std::string* acc, std::string* pwd,
                 const std::function<platform::CreateResult()>& create) {
  for (;;) {
    ChooseAccountNumber(dialogue, acc);
    ChoosePassword(dialogue, digitValue(*acc), pwd);
    // Created exclusively: an account that another program opened since
    // the existence check is refused like any existing one.
    const platform::CreateResult created = create();
    if (created == platform::CreateResult::kCreated) return true;
    if (created == platform::CreateResult::kFailed) {
      std::cout << kNotCompleted;
      dialogue.refused(digitValue(*acc));
      return false;
    }
    std::cout << kAccountExists;
    dialogue.refused(digitValue(*acc));
  }
}
