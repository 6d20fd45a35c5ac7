// The account record of the front end and the services it offers.
#ifndef ZELB_TELLER_BANK_H_
#define ZELB_TELLER_BANK_H_

#include <cstdint>
#include <string>

#include "account/account_file.h"
#include "screens/clear_command.h"

// One customer's account as the front end holds it between the account file
// and the screens. The front end has exactly one, Me; every service works on
// it and leaves in it whatever it set.
class Bank {
 public:
  int32_t AccNum = 0;      // account number, the value of its digits
  int32_t Pass = 0;        // password, the value of its digits
  int32_t Balance = 0;     // balance in whole dollars
  std::string Acc;         // account number as typed; names the account file
  int32_t AccNum_Enc = 0;  // the three numbers as stored in the account file
  int32_t Pass_Enc = 0;
  int32_t Balance_Enc = 0;
  std::string BgImage;  // background image of the activity log page
  std::string Amt;      // amount as typed by a withdrawal or deposit
  std::string Pwd;      // password as typed

  // Runs the service of |code| (0 account opening, 1 balance inquiry,
  // 2 withdrawal, 3 deposit, 4 ad purchase) with |bg_image| as BgImage. Any
  // other code ends the process with exit status 1. False only for an
  // opening whose account file could not be written. The password is
  // forgotten when the service ends (ForgetPasswords).
  bool Serve(unsigned code, const std::string& bg_image);
  // Clears the password as typed and as a number, and the three stored
  // numbers, which give it away: no service reads them from an earlier
  // one, since each signs in anew.
  void ForgetPasswords();

  // AccNum, Pass and Balance, and the record set from such numbers.
  account::AccountNumbers Plain() const;
  void SetPlain(const account::AccountNumbers& plain);
  // The three stored numbers, and the record set from such numbers.
  account::AccountNumbers Stored() const;
  void SetStored(const account::AccountNumbers& stored);

  // Sets the three stored numbers from AccNum, Pass and Balance.
  void Encrypt();
  // Sets AccNum, Pass and Balance from the stored numbers; Pass must hold
  // the account's password as typed.
  void Decrypt();
  // Signs a customer in, asking until an attempt succeeds.
  void CheckAccess();
  // Verifies the account number and password just typed; true on success.
  bool OpenAcc();

  // The services. SetAccount returns whether the new account's file was
  // written.
  bool SetAccount();
  void CheckBalance();
  void Withdraw();
  void Deposit();
  void BuyAd();

  // Writes receipt |Type| (0 deposit, 1 withdraw, 2 check balance) for
  // |Amount| to "recipt.txt" and prints it.
  void Print(int32_t Type, int32_t Amount);

  // Shows the ad banner.
  void yAd();
};

// Asks "Print Recipt? (Y/N)" and, on yes, prints receipt |type| for
// |amount| with |bank|.Print.
void OfferReceipt(Bank& bank, int32_t type, int32_t amount);

#endif  // ZELB_TELLER_BANK_H_
