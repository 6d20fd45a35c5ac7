// The account record of the classic edition and the services it offers.
#ifndef ZELB_CLASSIC_BANK_H_
#define ZELB_CLASSIC_BANK_H_

#include <cstdint>
#include <functional>
#include <string>

#include "account/account_file.h"
#include "account/account_store.h"
#include "classic/build_table.h"
#include "classic/cipher_store.h"
#include "platform/file.h"

namespace classic {

// One customer's account as the program holds it between the account file
// and the screens. There is exactly one, Me; every service signs in afresh
// and leaves in it whatever it set.
class Bank {
 public:
  int32_t AccNum = 0;   // account number, the value of its digits
  int32_t Pass = 0;     // password, the value of its digits
  int32_t Balance = 0;  // balance in whole dollars
  std::string Acc;      // account number as typed; names the account file
  // The text cipher's three fields as stored, byte strings; empty with the
  // plain store.
  std::string AccNum_Enc;
  std::string Pass_Enc;
  std::string Balance_Enc;
  std::string Pwd;  // password as typed; the scrambling key

  // Signs a customer in, asking until an attempt succeeds.
  void CheckAccess();
  // Clears the password as typed and as a number, and the stored fields,
  // which give it away; called when a service ends, since the next one
  // signs in anew.
  void ForgetPasswords();
  // The services of the main menu.
  void Withdraw();
  void Deposit();
  // Returns whether the new account's file was written.
  bool SetAccount();
  // Shows the ad banner.
  void yAd();

  // AccNum, Pass and Balance, and the record set from such numbers.
  account::AccountNumbers Plain() const;
  void SetPlain(const account::AccountNumbers& plain);

 private:
  // Reads the account file of Acc again under the account's lock, so that
  // no other program's update is lost, and sets the record from it; if
  // |allowed| takes the balance found there, adds |change| to it and writes
  // the account back (kWritten). kDeclined when |allowed| refused, kFailed
  // or kNoAccount when the file could not be read or written; the file is
  // then as it was, and so is the record's balance.
  // The cause of a failure goes to the operator's log.
  account::UpdateResult SaveAcc(int64_t change, const std::function<bool(int32_t)>& allowed);
  // SaveAcc's work, with the cause of a failure in |status|.
  account::UpdateResult SaveOnFile(int64_t change, const std::function<bool(int32_t)>& allowed,
                                   platform::Status* status);
  // Creates the account file of a new account; kExists when a file of that
  // name exists already, which is then left as it was. The cause of a
  // failure goes to the operator's log.
  platform::CreateResult CreateAcc();
  // Verifies the account number and password just typed, telling the
  // customer why not; true when they sign in.
  bool OpenAcc();
  // Writes receipt |Type| (0 deposit, 1 withdrawal) for |Amount| to
  // "recipt.txt" and prints it.
  void Print(int32_t Type, int32_t Amount);
  // The text cipher's: sets Pwd to the text of Pass and the three fields
  // from the numbers.
  void Encrypt();
  // Sets the numbers from the three fields under the key Pwd.
  void Decrypt();
  // The three scrambled fields, and the record set from such fields.
  ScrambledFields Fields() const;
  void SetFields(const ScrambledFields& fields);
};

extern Bank Me;

// Clears the screen: through Cls in the build that keeps the command in
// Clear, ClearL and Cls, with "cls" directly in the others.
void ClearScreen();

}  // namespace classic

#endif  // ZELB_CLASSIC_BANK_H_
