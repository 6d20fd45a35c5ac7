/*
 * Builds a receipt as eight lines of text, puts it in one fixed file of the working folder and
 * gives that file to the print command. OfferReceipt asks first and calls Print only after a yes.
 * Each receipt replaces the one before it, so the file must be complete before the command runs.
 */
#include "teller/receipt.h"

#include <iostream>
#include <string>

#include "account/number_text.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/file.h"
#include "teller/answer.h"

namespace {

const char kReceiptFile[] = "recipt.txt";
const char kRule[] = "=======================================";

// The service line of receipt |type|, or nullptr for an unknown type.
const char* ServiceName(int32_t type) {
  switch (type) {
    case kReceiptDeposit: return "Deposit";
    case kReceiptWithdraw: return "Withdraw";
    case kReceiptBalance: return "Check Balance";
    default: return nullptr;
  }
}

}  // namespace

void Bank::Print(int32_t Type, int32_t Amount) {
  // Date and time come from one reading of the clock, so they belong to the same moment.
  const platform::DateTime now = platform::LocalDateTime();
  const char* service = ServiceName(Type);
  // Leaves before the file is touched: an earlier receipt stays as it was and nothing is printed.
  if (service == nullptr) {
    std::cout << "Unknown Error!\n";
    return;
  }
  // Type 2 with amount 0 gives "Amount: $0", while type 1 with -40 gives "Amount: -40".
  const std::string amount_mark = Type == kReceiptBalance ? "$" : "";
  const std::string receipt = std::string(kRule) + "\n" +
                              "Language: English\n" +
                              "Service: " + service + "\n" +
                              "Account Number: " + int2Str(AccNum) + "\n" +
                              "Amount: " + amount_mark + int2Str(Amount) + "\n" +
                              "Date: " + now.date + "\n" +
                              "Time: " + now.time + "\n" +
                              kRule + "\n";
  // A receipt that cannot be written is not reported; the printer gets
  // whatever the file holds.
  platform::ReplaceFile(kReceiptFile, receipt, platform::Access::kShared);
  platform::RunCommand(std::string("NOTEPAD /P ") + kReceiptFile);
}

void OfferReceipt(Bank& bank, int32_t type, int32_t amount) {
  std::cout << "Print Recipt? (Y/N)\n";
  if (ReadYes()) bank.Print(type, amount);
}
