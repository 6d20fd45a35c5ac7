/*
 * Runs the service the menu chose on the account record and moves the record's three numbers
 * between plain and stored form. Encrypt goes from AccNum, Pass and Balance to the stored three
 * and Decrypt goes back, both by way of account::AccountNumbers. After a service the password and
 * the stored numbers are cleared, while Acc, Amt and Balance stay for the next one.
 */
#include "teller/bank.h"

#include <cstdlib>
#include <iostream>
#include <tuple>

#include "account/account_file.h"
#include "platform/clock.h"
#include "screens/answer.h"
#include "screens/banner.h"
#include "screens/receipt.h"
#include "text/secret_text.h"

bool Bank::Serve(unsigned code, const std::string& bg_image) {
  BgImage = bg_image;
  bool done = true;
  switch (code) {
    case 0: done = SetAccount(); break;
    case 1: CheckBalance(); break;
    case 2: Withdraw(); break;
    case 3: Deposit(); break;
    case 4: BuyAd(); break;
    default: std::exit(1);
  }
  // A service that returns early, as a failed deposit does, comes through here too.
  ForgetPasswords();
  return done;
}

void Bank::ForgetPasswords() {
  text::Wipe(&Pwd);
  Pass = 0;
  SetStored({});
}

account::AccountNumbers Bank::Plain() const {
  return {.AccNum = AccNum, .Pass = Pass, .Balance = Balance};
}

void Bank::SetPlain(const account::AccountNumbers& plain) {
  // Members are paired by position, so both lists must keep the same order.
  std::tie(AccNum, Pass, Balance) = std::tie(plain.AccNum, plain.Pass, plain.Balance);
}

account::AccountNumbers Bank::Stored() const {
  return {.AccNum = AccNum_Enc, .Pass = Pass_Enc, .Balance = Balance_Enc};
}

void Bank::SetStored(const account::AccountNumbers& stored) {
  std::tie(AccNum_Enc, Pass_Enc, Balance_Enc) =
      std::tie(stored.AccNum, stored.Pass, stored.Balance);
}

void Bank::Encrypt() { SetStored(account::Encrypt(Plain())); }

// Pass is read as the key before SetPlain overwrites it with the decrypted password.
void Bank::Decrypt() { SetPlain(account::Decrypt(Stored(), Pass)); }

void Bank::Print(int32_t Type, int32_t Amount) {
  const std::string receipt = ReceiptText(Type, AccNum, Amount, platform::LocalDateTime());
  // Returning here leaves an earlier receipt file as it was and prints nothing.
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
