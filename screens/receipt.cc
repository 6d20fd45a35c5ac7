#include "screens/receipt.h"

#include <memory>
#include <string>

#include "account/written_names.h"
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
  // One hold of the receipt lock from the write to the print's end: another
  // front end's receipt, on this machine or one sharing the folder, waits
  // until the printer has read this one. A print that takes long is told
  // by the lock wait's lines of the one that waits.
  platform::Status status;
  const std::unique_ptr<platform::Lock> lock = platform::Lock::Take(
      account::kReceiptLockSlot, platform::Lock::Wait::kYes, "receipt lock", &status);
  if (!lock) {
    platform::Report(status);
    return;
  }
  const platform::Status written =
      platform::ReplaceFile(*lock, kReceiptFile, text, platform::Access::kOwnerOnly);
  if (!written) {
    platform::Report(written);
    return;
  }
  platform::PrintFile(kReceiptFile);
}
