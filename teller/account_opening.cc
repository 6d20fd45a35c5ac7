#include <iostream>
#include <memory>

#include "account/account_store.h"
#include "htmllog/activity_log.h"
#include "platform/command.h"
#include "platform/file.h"
#include "platform/operator_log.h"
#include "screens/keypad.h"
#include "screens/opening_dialogue.h"
#include "teller/bank.h"
#include "teller/owed_events.h"
#include "text/number_text.h"

namespace {

std::string KeypadEntry(const char* prompt) {
  std::string entry;
  std::cout << prompt;
  readKeypad(entry, KeypadEcho::kMasked);
  std::cout << "\n";
  return entry;
}

// Creates the account file of |bank|'s new account and logs the Approved
// opening in the same hold of the account's lock. The cause of a failure
// goes to the operator's log.
platform::CreateResult CreateOnce(const Bank& bank, platform::Status* status) {
  account::HoldFailure failure;
  const std::unique_ptr<account::LockedAccount> account =
      account::LockedAccount::Hold(bank.Acc, &failure, &OwedEvents());
  if (!account) {
    *status = failure.status;
    return platform::CreateResult::kFailed;
  }
  // A number taken meanwhile (by another teller) is refused before any
  // entry is written: an entry would find the other's file and be taken
  // for this opening.
  if (account->has_file() ||
      platform::LookUp(account::AccountFileName(bank.Acc)) != platform::Entry::kMissing) {
    return platform::CreateResult::kExists;
  }
  account::OwedChange entry = account->NewChange(bank.AccNum, kLogOpenAccount, 0);
  entry.proof = account::OwedChange::Proof::kOpening;
  platform::CreateResult created = platform::CreateResult::kFailed;
  account->MakeChange(entry, [&] {
    created = account->Create(bank.Stored());
    return created == platform::CreateResult::kCreated;
  });
  if (created == platform::CreateResult::kFailed) *status = account->status();
  return created;
}

// A hold refused before its change because the lock file lost its name is
// made again under locks taken anew.
platform::CreateResult CreateAccount(const Bank& bank) {
  platform::Status status;
  const platform::CreateResult created = platform::TryWhileLockFileLost(
      [&](platform::Status* failure, bool*) { return CreateOnce(bank, failure); }, &status);
  if (created == platform::CreateResult::kFailed) platform::Report(status);
  return created;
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
    AccNum = digitValue(Acc);
    Pass = digitValue(Pwd);
    Balance = 0;
    Encrypt();
    return CreateAccount(*this);
  });
  if (!opened) return false;
  platform::RunCommand(Cls);
  return true;
}
