#include "teller/bank.h"

#include <cstdlib>

#include "account/account_file.h"

char Clear[4] = "cls";
char ClearL[6] = "clear";
char* Cls = Clear;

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
