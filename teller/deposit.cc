#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <string>

#include "account/number_text.h"
#include "account/pending_deposit.h"
#include "htmllog/activity_log.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "teller/bank.h"
#include "teller/keypad.h"
#include "teller/not_completed.h"
#include "teller/receipt.h"

namespace {

// The settlement worker's delay in minutes, 1 to 10, from a freshly seeded
// generator. The draw only spreads the settlements out; it needs no
// unpredictable seed.
int32_t DrawDelayMinutes() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  return std::rand() % 10 + 1;  // NOLINT(cert-msc30-c,cert-msc50-cpp)
}

// Why |amount| cannot be deposited on |balance|, or nullptr if it can. The
// worker could not credit a sum beyond the 32-bit range.
const char* Refusal(int32_t amount, int32_t balance) {
  if (amount < 0) return "\nPlease enter a non negitive value\n";
  if (int64_t{amount} + balance > std::numeric_limits<int32_t>::max()) {
    return "\nThe amount is too large\n";
  }
  return nullptr;
}

}  // namespace

void Bank::Deposit() {
  const int32_t delay = DrawDelayMinutes();
  Amt.clear();
  platform::RunCommand(Cls);
  yAd();
  CheckAccess();
  for (;;) {
    std::cout << "Please input your amount of deposit: ";
    readKeypad(Amt, KeypadEcho::kOpen);
    const char* refusal = Refusal(digitValue(Amt), Balance);
    if (refusal == nullptr) break;
    std::cout << refusal;
    WriteLog(AccNum, kLogDeposit, digitValue(Amt), kLogRejected, BgImage);
    Amt.clear();
  }
  // On disk before it is reported: the worker credits it when it falls due,
  // or the next program started in this folder after that.
  const int64_t due = platform::SecondsSinceEpoch() + int64_t{delay} * 60;
  if (!account::RecordPendingDeposit(Acc, Pass, digitValue(Amt), due)) {
    std::cout << kNotCompleted;
    WriteLog(AccNum, kLogDeposit, digitValue(Amt), kLogRejected, BgImage);
    // The menu clears the screen next: the customer reads the message first.
    platform::RunCommand("pause");
    return;
  }
  // The worker's command line: account as typed, password, amount as typed
  // (leading zeros kept) and delay; an empty amount leaves three words.
  const std::string command = "start slowpay.exe " + Acc + " " + int2Str(Pass) + " " + Amt +
                              " " + int2Str(delay);
  std::cout << "\nDeposit Successful\n"
               "Please wait...We are processing your transaction.\n"
               "This will take 1-10 minutes\n";
  platform::RunCommand(command);
  WriteLog(AccNum, kLogDeposit, digitValue(Amt), kLogApproved, BgImage);
  OfferReceipt(*this, kReceiptDeposit, digitValue(Amt));
}
