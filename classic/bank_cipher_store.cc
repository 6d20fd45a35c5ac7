// The account file of the text-cipher build.
#include <iostream>
#include <optional>

#include "account/number_text.h"
#include "classic/bank.h"
#include "classic/cipher_store.h"

namespace classic {

ScrambledFields Bank::Fields() const {
  ScrambledFields fields;
  fields.Balance_Enc = Balance_Enc;
  fields.AccNum_Enc = AccNum_Enc;
  fields.Pass_Enc = Pass_Enc;
  return fields;
}

void Bank::SetFields(const ScrambledFields& fields) {
  Balance_Enc = fields.Balance_Enc;
  AccNum_Enc = fields.AccNum_Enc;
  Pass_Enc = fields.Pass_Enc;
}

// Needs Pass set beforehand. Replacing Pwd with the text of Pass leaves the record with the key
// that a later Decrypt uses.
void Bank::Encrypt() {
  Pwd = int2Str(Pass);
  SetFields(ScrambleAccount(Plain()));
}

void Bank::Decrypt() { SetPlain(UnscrambleAccount(Fields(), Pwd)); }

bool Bank::SaveAcc() {
  Encrypt();
  return WriteCipherFile(Acc, Fields());
}

platform::CreateResult Bank::CreateAcc() {
  // Fills the three fields that Fields() hands over on the next line.
  Encrypt();
  return CreateCipherFile(Acc, Fields());
}

bool Bank::OpenAcc() {
  const std::optional<ScrambledFields> fields = ReadCipherFile(Acc);
  if (!fields) {
    std::cout << "Wrong Account Number, Please try again!\n";
    return false;
  }
  SetFields(*fields);
  if (!PasswordMatches(*fields, Pwd)) {
    std::cout << "Wrong Password! Try again!\n";
    return false;
  }
  // Comes after the password check, because Decrypt uses Pwd as its key and overwrites all three
  // numbers; a refused attempt leaves the numbers as they were.
  Decrypt();
  return true;
}

}  // namespace classic
