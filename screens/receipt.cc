#include "screens/receipt.h"

#include <string>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/operator_log.h"
#include "platform/process.h"
#include "text/number_text.h"

const char kReceiptFile[] = "recipt.txt";

namespace {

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

std::string ReceiptText(int32_t type, int32_t acc_num, int32_t amount,
                        const platform::DateTime& when, bool service_first) {
  const char* service = ServiceName(type);
  if (service == nullptr) return "";
  const std::string service_line = std::string("Service: ") + service + "\n";
  const std::string account_line = "Account Number: " + int2Str(acc_num) + "\n";
  const bool service_line_first = service_first || type != kReceiptWithdraw;
  const std::string amount_mark = type == kReceiptBalance ? "$" : "";
  return std::string(kRule) + "\n" + "Language: English\n" +
         (service_line_first ? service_line + account_line : account_line + service_line) +
         "Amount: " + amount_mark + int2Str(amount) + "\n" + "Date: " + when.date + "\n" +
         "Time: " + when.time + "\n" + kRule + "\n";
}

void PrintReceiptFile(const std::string& text) {
  {
    // The lock guards the receipt's temporary name against another front
    // end printing at the same moment.
    const platform::FolderLock lock;
    if (!lock.held()) {
      platform::Report(lock.status());
      return;
    }
    const platform::Status written =
        platform::ReplaceFile(lock, kReceiptFile, text, platform::Access::kOwnerOnly);
    if (!written) {
      platform::Report(written);
      return;
    }
  }
  platform::PrintFile(kReceiptFile);
}
