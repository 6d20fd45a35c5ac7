#include "teller/bank.h"

#include <cstdlib>
#include <iostream>

#include "account/account_file.h"
#include "platform/clock.h"
#include "teller/answer.h"
#include "teller/banner.h"
#include "teller/receipt.h"

bool Bank::Serve(unsigned code, const std::string& bg_image) {
  BgImage = bg_image;
  switch (code) {
    case 0: return SetAccount();
    case 1: CheckBalance(); break;
    case 2: Withdraw(); break;
    case 3: Deposit(); break;
    case 4: BuyAd(); break;
    default: std::exit(1);
  }
  return true;
}

void Bank::Encrypt() {
  const account::StoredNumbers stored = account::Encrypt({AccNum, Pass, Balance});
  AccNum_Enc = stored.AccNum_Enc;
  Pass_Enc = stored.Pass_Enc;
  Balance_Enc = stored.Balance_Enc;
}

void Bank::Decrypt() {
  const account::PlainNumbers plain = account::Decrypt({Balance_Enc, AccNum_Enc, Pass_Enc}, Pass);
  AccNum = plain.AccNum;
  Pass = plain.Pass;
  Balance = plain.Balance;
}

void Bank::Print(int32_t Type, int32_t Amount) {
  const std::string receipt = ReceiptText(Type, AccNum, Amount, platform::LocalDateTime());
  if (receipt.empty()) {
    std::cout << "Unknown Error!\n";
    return;
  }
  PrintReceiptFile(receipt);
}

void Bank::yAd() { ShowBanner(); }

void OfferReceipt(Bank& bank, int32_t type, int32_t amount) {
  std::cout << "Print Recipt? (Y/N)\n";
  if (ReadYes()) bank.Print(type, amount);
}
