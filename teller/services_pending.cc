// Services still being built: each returns to the menu at once.
#include "teller/bank.h"

void Bank::SetAccount() {}
void Bank::CheckBalance() {}
void Bank::Withdraw() {}
void Bank::Deposit() {}
void Bank::BuyAd() {}
void Bank::CheckAccess() {}
bool Bank::OpenAcc() { return false; }
void Bank::Print(int32_t, int32_t) {}
