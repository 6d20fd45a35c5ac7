/*
 * Waits, then makes one credit: an order that names a deposit's file settles that, and only one
 * without it uses the account, password and amount.
 */
#include "slowpay/worker.h"

#include <cstdint>

#include "account/pending_deposit.h"
#include "platform/clock.h"
#include "slowpay/settlement.h"

namespace slowpay {

void StartUp() {
  account::StartUp(platform::SecondsSinceEpoch(), account::Program::kWorker, nullptr);
}

bool Run(const std::string& account, const Order& order, const std::string& amount,
         const std::string& minutes) {
  // Widened before the product: 40000000 minutes make 2400000000 seconds, more than 32 bits hold.
  const int64_t time = int64_t{str2Int(minutes)} * 60;
  if (!order.deposit.empty()) {
    wait(time);
    account::SettleDeposit(order.deposit);
    return true;
  }
  Acc = char2String(account);
  Pass = str2Int(char2String(order.password));
  const int32_t pass = Pass;
  const int32_t deposit = str2Int(amount);
  wait(time);
  return Settle(pass, deposit) != account::UpdateResult::kFailed;
}

}  // namespace slowpay
