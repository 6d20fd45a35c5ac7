#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "account/pending_deposit.h"
#include "htmllog/activity_log.h"
#include "platform/command.h"
#include "platform/operator_log.h"
#include "platform/process.h"
#include "screens/keypad.h"
#include "screens/not_completed.h"
#include "screens/receipt.h"
#include "teller/bank.h"
#include "teller/owed_events.h"
#include "text/number_text.h"

namespace {

// The settlement worker's delay in minutes, 1 to 10, from a freshly seeded
// generator. The draw only spreads the settlements out; it needs no
// unpredictable seed.
int32_t DrawDelayMinutes() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  return std::rand() % 10 + 1;                            // NOLINT(cert-msc30-c,cert-msc50-cpp)
}

const char kNegative[] = "\nPlease enter a non negitive value\n";
// The worker could not credit a sum beyond the 32-bit range.
const char kTooLarge[] = "\nThe amount is too large\n";

// Puts the deposit of |amount| to |bank|'s account on file, falling due
// after |delay_seconds|, and logs the Approved deposit, in one hold of the
// account's lock, released before the worker starts. The cause of a
// failure goes to the operator's log.
account::RecordResult RecordOnce(const Bank& bank, int32_t amount, int64_t delay_seconds,
                                 std::string* pending, platform::Status* status) {
  account::HoldFailure failure;
  const std::unique_ptr<account::LockedAccount> account =
      account::LockedAccount::Open(bank.Acc, &failure, &OwedEvents());
  if (!account) {
    *status = failure.status;
    return account::RecordResult::kFailed;
  }
  const account::RecordResult recorded =
      account::RecordPendingDeposit(*account, account->NewChange(bank.AccNum, kLogDeposit, amount),
                                    amount, delay_seconds, pending);
  if (recorded == account::RecordResult::kFailed) *status = account->status();
  return recorded;
}

// A hold refused before its change because the lock file lost its name is
// made again under locks taken anew.
account::RecordResult RecordDeposit(const Bank& bank, int32_t amount, int64_t delay_seconds,
                                    std::string* pending) {
  platform::Status status;
  const account::RecordResult recorded = platform::TryWhileLockFileLost(
      [&](platform::Status* failure, bool*) {
        return RecordOnce(bank, amount, delay_seconds, pending, failure);
      },
      &status);
  if (recorded == account::RecordResult::kFailed) platform::Report(status);
  return recorded;
}

}  // namespace

void Bank::Deposit() {
  const int32_t delay = DrawDelayMinutes();
  Amt.clear();
  platform::RunCommand(Cls);
  yAd();
  CheckAccess();
  // On disk before it is reported: the worker credits it when its delay
  // ends, or the next program started in this folder after that.
  std::string pending;
  for (;;) {
    std::cout << "Please input your amount of deposit: ";
    readKeypad(Amt, KeypadEcho::kOpen);
    const int32_t amount = digitValue(Amt);
    const char* refusal = kNegative;
    if (amount >= 0) {
      const account::RecordResult recorded =
          RecordDeposit(*this, amount, int64_t{delay} * 60, &pending);
      if (recorded == account::RecordResult::kRecorded) break;
      if (recorded == account::RecordResult::kFailed) {
        std::cout << kNotCompleted;
        WriteLog(AccNum, kLogDeposit, amount, kLogRejected, BgImage);
        // The menu clears the screen next: the customer reads the message first.
        platform::RunCommand("pause");
        return;
      }
      refusal = kTooLarge;
    }
    std::cout << refusal;
    WriteLog(AccNum, kLogDeposit, amount, kLogRejected, BgImage);
    Amt.clear();
  }
  // The worker's arguments: account as typed, "-" where the password stood
  // (the pending deposit's name goes on its standard input instead), amount
  // as typed (leading zeros kept) and delay. An empty text is no argument,
  // so an empty amount leaves three.
  std::vector<std::string> args;
  for (const std::string& word : {Acc, std::string("-"), Amt, int2Str(delay)}) {
    if (!word.empty()) args.push_back(word);
  }
  std::cout << "\nDeposit Successful\n"
               "Please wait...We are processing your transaction.\n"
               "This will take 1-10 minutes\n";
  platform::StartDetached("slowpay", args, pending + "\n");
  OfferReceipt(*this, kReceiptDeposit, digitValue(Amt));
}
