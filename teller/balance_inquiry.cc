/*
 * Signs the customer in under a fresh banner, logs the inquiry, then shows the balance on a
 * cleared screen and offers a receipt.
 */
#include <iostream>

#include "htmllog/activity_log.h"
#include "platform/command.h"
#include "screens/receipt.h"
#include "teller/bank.h"
#include "text/number_text.h"

void Bank::CheckBalance() {
  platform::RunCommand(Cls);
  yAd();
  CheckAccess();
  // Amt is not set by an inquiry: the entry takes what the last withdrawal or deposit of the run
  // left there.
  WriteLog(digitValue(Acc), kLogCheckBalance, digitValue(Amt), kLogApproved, BgImage);
  platform::RunCommand(Cls);
  yAd();
  std::cout << "\tYour account number is:" << Acc << "\n"
            << "\tYour account balance is:" << Balance << "\n";
  OfferReceipt(*this, kReceiptBalance, Balance);
  platform::RunCommand(Cls);
}
