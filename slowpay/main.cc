// slowpay ACCOUNT PASSWORD AMOUNT MINUTES
//
// Credits AMOUNT to the account file of ACCOUNT after a delay of MINUTES,
// if PASSWORD is the account's. Started detached by the front end for each
// deposit; it shows nothing and always ends with status 0.
#include <cstdint>
#include <string>

#include "platform/process.h"
#include "slowpay/settlement.h"

namespace {

void Run(const std::string& account, const std::string& password, const std::string& amount,
         const std::string& minutes) {
  // A longer value, or one that is not all digits, would name another
  // account's file or one outside the working folder.
  if (!slowpay::IsAccountValue(account)) return;
  slowpay::Acc = slowpay::char2String(account);
  slowpay::Pass = slowpay::str2Int(slowpay::char2String(password));
  const int32_t pass = slowpay::Pass;
  const int32_t deposit = slowpay::str2Int(amount);
  const int64_t time = int64_t{slowpay::str2Int(minutes)} * 60;
  slowpay::wait(time);
  slowpay::Settle(pass, deposit);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Every local user can read the password in the process listings for
    // as long as the command line holds it: copied and hidden first of all.
    const std::string password = argc > 2 ? argv[2] : "";
    platform::HideArgument(argc, argv, 2);
    if (argc < 5) return 0;
    Run(argv[1], password, argv[3], argv[4]);
  } catch (...) {
    // Nothing to report to: the worker has no console and no log.
  }
  return 0;
}
