/*
 * Opens a new account from the keypad: SetAccount fills an OpeningDialogue with its wording and
 * callbacks, hands it to OpenAccount and writes the account file from the callback given there.
 */
#include <iostream>

#include "account/account_store.h"
#include "htmllog/activity_log.h"
#include "platform/command.h"
#include "teller/bank.h"
#include "teller/keypad.h"
#include "teller/opening_dialogue.h"
#include "text/number_text.h"

namespace {

std::string KeypadEntry(const char* prompt) {
  std::string entry;
  std::cout << prompt;
  readKeypad(entry, KeypadEcho::kMasked);
  std::cout << "\n";
  return entry;
}

}  // namespace

bool Bank::SetAccount() {
  platform::RunCommand(Cls);
  yAd();
  OpeningDialogue dialogue;
  dialogue.entry = KeypadEntry;
  dialogue.account_length_message = "The account number must be 5 digits";
  dialogue.password_length_message = "The password must be 5 digit";
  dialogue.refuse_zero_account = true;
  dialogue.refused = [this](int32_t account) {
    WriteLog(account, kLogOpenAccount, 0, kLogRejected, BgImage);
  };
  const bool opened = OpenAccount(dialogue, &Acc, &Pwd, [this] {
    // Encrypt derives the stored numbers from these three, so they are set first; Stored then
    // passes on its result. The zero clears any balance an earlier customer left in the record.
    AccNum = digitValue(Acc);
    Pass = digitValue(Pwd);
    Balance = 0;
    Encrypt();
    return account::CreateAccountFile(Acc, Stored());
  });
  if (!opened) return false;
  platform::RunCommand(Cls);
  WriteLog(AccNum, kLogOpenAccount, 0, kLogApproved, BgImage);
  return true;
}
