/*
 * Builds the receipt as one string between two ruled lines, leaving output to the caller.
 */
#include "classic/receipt.h"

namespace classic {

std::string ReceiptText(int32_t Type, int32_t AccNum, int32_t Amount,
                        const platform::DateTime& when, bool service_first) {
  const std::string rule = "=======================================\n";
  // Any nonzero |Type| reads as a withdrawal.
  const std::string service = Type == 0 ? "Service: Deposit\n" : "Service: Withdraw\n";
  const std::string account = "Account Number: " + std::to_string(AccNum) + "\n";
  // Only a withdrawal with |service_first| false puts the account line above the service line.
  const bool service_line_first = Type == 0 || service_first;
  return rule + "Language: English\n" + (service_line_first ? service + account : account + service) +
         "Amount: " + std::to_string(Amount) + "\n" + "Date: " + when.date + "\n" +
         "Time: " + when.time + "\n" + rule;
}

}  // namespace classic
