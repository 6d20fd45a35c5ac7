// slowpay ACCOUNT PASSWORD AMOUNT MINUTES
//
// Credits AMOUNT to the account file of ACCOUNT after a delay of MINUTES,
// if PASSWORD is the account's. Started detached by the front end for each
// deposit, which the front end has put on file as a pending deposit: then
// the worker credits the pending deposits that are due when its delay ends.
// Whatever its arguments, it first credits the pending deposits that fell
// due while no program ran. It shows nothing and always ends with status 0.
#include <cstdint>
#include <string>

#include "account/account_file.h"
#include "account/pending_deposit.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "slowpay/settlement.h"

namespace {

// How long after the front end put a deposit on file its worker may start.
constexpr int64_t kStartSeconds = 60;

void Run(const std::string& account, const std::string& password, const std::string& amount,
         const std::string& minutes) {
  // A longer value, or one that is not all digits, would name another
  // account's file or one outside the working folder.
  if (!account::IsAccountValue(account)) return;
  slowpay::Acc = slowpay::char2String(account);
  slowpay::Pass = slowpay::str2Int(slowpay::char2String(password));
  const int32_t pass = slowpay::Pass;
  const int32_t deposit = slowpay::str2Int(amount);
  const int64_t time = int64_t{slowpay::str2Int(minutes)} * 60;
  // The front end puts a deposit on file before it starts the worker, due
  // when the worker's delay ends.
  const int64_t due = platform::SecondsSinceEpoch() + time;
  const bool on_file =
      account::HasPendingDeposit(slowpay::Acc, deposit, due - kStartSeconds, due);
  slowpay::wait(time);
  if (on_file) {
    account::SettleDueDeposits(platform::SecondsSinceEpoch());
    return;
  }
  slowpay::Settle(pass, deposit);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Every local user can read the password in the process listings for
    // as long as the command line holds it: copied and hidden first of all.
    const std::string password = argc > 2 ? argv[2] : "";
    platform::HideArgument(argc, argv, 2);
    account::SettleDueDeposits(platform::SecondsSinceEpoch());
    if (argc < 5) return 0;
    Run(argv[1], password, argv[3], argv[4]);
  } catch (...) {
    // Nothing to report to: the worker has no console and no log.
  }
  return 0;
}
