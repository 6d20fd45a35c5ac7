// The account file of the text-cipher build.
#include <iostream>
#include <optional>

#include "account/number_text.h"
#include "classic/bank.h"
#include "classic/cipher_store.h"

namespace classic {

void Bank::Encrypt() {
  Pwd = int2Str(Pass);
  const ScrambledFields fields = ScrambleAccount({AccNum, Pass, Balance});
  AccNum_Enc = fields.AccNum_Enc;
  Pass_Enc = fields.Pass_Enc;
  Balance_Enc = fields.Balance_Enc;
}

void Bank::Decrypt() {
  const account::PlainNumbers numbers =
      UnscrambleAccount({Balance_Enc, AccNum_Enc, Pass_Enc}, Pwd);
  AccNum = numbers.AccNum;
  Pass = numbers.Pass;
  Balance = numbers.Balance;
}

bool Bank::SaveAcc() {
  Encrypt();
  return WriteCipherFile(Acc, {Balance_Enc, AccNum_Enc, Pass_Enc});
}

platform::CreateResult Bank::CreateAcc() {
  Encrypt();
  return CreateCipherFile(Acc, {Balance_Enc, AccNum_Enc, Pass_Enc});
}

bool Bank::OpenAcc() {
  const std::optional<ScrambledFields> fields = ReadCipherFile(Acc);
  if (!fields) {
    std::cout << "Wrong Account Number, Please try again!\n";
    return false;
  }
  Balance_Enc = fields->Balance_Enc;
  AccNum_Enc = fields->AccNum_Enc;
  Pass_Enc = fields->Pass_Enc;
  if (!PasswordMatches(*fields, Pwd)) {
    std::cout << "Wrong Password! Try again!\n";
    return false;
  }
  Decrypt();
  return true;
}

}  // namespace classic
