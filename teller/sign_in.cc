/*
 * Checks the account and password typed at the keypad against the account's file and, when they
 * match, loads the account into the record. CheckAccess hands OpenAcc to the dialogue as its test
 * of each attempt, and false makes it ask again. Each attempt writes one row to the activity log.
 */
#include <iostream>
#include <optional>

#include "account/account_file.h"
#include "htmllog/activity_log.h"
#include "platform/operator_log.h"
#include "screens/guess_delay.h"
#include "screens/keypad.h"
#include "screens/sign_in_dialogue.h"
#include "teller/bank.h"
#include "text/number_text.h"

void Bank::CheckAccess() {
  SignIn(
      &Acc, &Pwd, [](std::string& entry) { readKeypad(entry, KeypadEcho::kMasked); },
      [this] { return OpenAcc(); });
}

bool Bank::OpenAcc() {
  // Stands ahead of the file's reading, so all three outcomes pass through it.
  SignInGuesses().BeforeAnswer();
  const int32_t account = digitValue(Acc);
  const int32_t amount = digitValue(Amt);
  platform::Status status;
  const std::optional<account::AccountNumbers> stored = account::ReadAccountFile(Acc, &status);
  if (!stored) {
    // The customer reads the screen's answer; the operator learns why.
    platform::Report(status);
    std::cout << "Wrong Account Number, Please try again!\n";
    WriteLog(account, kLogSignIn, amount, kLogRejected, BgImage);
    return false;
  }
  if (!account::PasswordMatches(*stored, digitValue(Pwd))) {
    std::cout << "Wrong Password! Try again!\n";
    WriteLog(account, kLogSignIn, amount, kLogRejected, BgImage);
    SignInGuesses().WrongPassword(Acc);
    return false;
  }
  SignInGuesses().RightPassword();
  WriteLog(account, kLogSignIn, amount, kLogApproved, BgImage);
  SetStored(*stored);
  // Decrypt takes no arguments and works from the record, so the stored numbers and the password
  // go in first.
  Pass = digitValue(Pwd);
  Decrypt();
  return true;
}
