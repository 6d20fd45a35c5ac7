#include <iostream>

#include "htmllog/activity_log.h"
#include "platform/command.h"
#include "screens/keypad.h"
#include "screens/not_completed.h"
#include "screens/receipt.h"
#include "teller/account_charge.h"
#include "teller/bank.h"
#include "text/number_text.h"

void Bank::Withdraw() {
  Amt.clear();
  platform::RunCommand(Cls);
  yAd();
  CheckAccess();
  for (;;) {
    std::cout << "Please input the amount of your withdraw: ";
    readKeypad(Amt, KeypadEcho::kOpen);
    // Charged on the balance on file, so that a deposit settled since the
    // sign-in counts and is kept.
    // The Approved withdrawal is logged in the same hold as the charge.
    const ChargeResult charge = WithdrawFromAccount(*this, digitValue(Amt));
    if (charge == ChargeResult::kCharged) break;
    // A file that cannot be written is no answer to ask again for.
    if (charge == ChargeResult::kFailed) {
      std::cout << kNotCompleted;
      WriteLog(AccNum, kLogWithdraw, digitValue(Amt), kLogRejected, BgImage);
      platform::RunCommand("pause");
      return;
    }
    std::cout << "\nNon-sufficient funds to complete withdraw\n";
    WriteLog(AccNum, kLogWithdraw, digitValue(Amt), kLogRejected, BgImage);
    platform::RunCommand("pause");
    Amt.clear();
  }
  std::cout << "\nWithdraw Successful\n";
  OfferReceipt(*this, kReceiptWithdraw, digitValue(Amt));
}
