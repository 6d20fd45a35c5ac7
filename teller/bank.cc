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

account::AccountNumbers Bank::Plain() const {
  account::AccountNumbers plain;
  plain.AccNum = AccNum;
  plain.Pass = Pass;
  plain.Balance = Balance;
  return plain;
}

void Bank::SetPlain(const account::AccountNumbers& plain) {
  AccNum = plain.AccNum;
  Pass = plain.Pass;
  Balance = plain.Balance;
}

account::AccountNumbers Bank::Stored() const {
  account::AccountNumbers stored;
  stored.AccNum = AccNum_Enc;
  stored.Pass = Pass_Enc;
  stored.Balance = Balance_Enc;
  return stored;
}

void Bank::SetStored(const account::AccountNumbers& stored) {
  AccNum_Enc = stored.AccNum;
  Pass_Enc = stored.Pass;
  Balance_Enc = stored.Balance;
}

void Bank::Encrypt() { SetStored(account::Encrypt(Plain())); }

void Bank::Decrypt() { SetPlain(account::Decrypt(Stored(), Pass)); }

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
  if (WantsReceipt()) bank.Print(type, amount);
}
