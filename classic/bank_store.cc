// The account file of the build's store (kThisBuild.store): three decimal
// lines, or the text cipher's three scrambled fields.
#include <iostream>
#include <optional>
#include <string>

#include "classic/bank.h"
#include "classic/build_table.h"
#include "classic/cipher_store.h"
#include "classic/plain_store.h"
#include "platform/operator_log.h"
#include "screens/guess_delay.h"
#include "text/number_text.h"

namespace classic {
namespace {

// A compile-time constant, so that each "if constexpr" below keeps one store's branch. These are
// not templates, so the other branch must still compile in every build.
constexpr bool kPlainStore = kThisBuild.store == Store::kPlain;

// Tells the customer that the password typed is not |acc|'s, and counts
// the guess: false, the attempt refused.
bool RefusedPassword(const std::string& acc) {
  std::cout << "Wrong Password! Try again!\n";
  SignInGuesses().WrongPassword(acc);
  return false;
}

}  // namespace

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

// Takes its input from AccNum, Pass and Balance, so a change to one of them reaches the fields
// only through another call.
void Bank::Encrypt() {
  Pwd = int2Str(Pass);
  SetFields(ScrambleAccount(Plain()));
}

void Bank::Decrypt() { SetPlain(UnscrambleAccount(Fields(), Pwd)); }

account::UpdateResult Bank::SaveAcc(int64_t change, const std::function<bool(int32_t)>& allowed) {
  platform::Status status;
  const account::UpdateResult result = SaveOnFile(change, allowed, &status);
  platform::Report(status);
  return result;
}

// Both branches load the record from the file before asking |allowed|, so the test sees the
// balance on file and not the one from sign-in.
account::UpdateResult Bank::SaveOnFile(int64_t change, const std::function<bool(int32_t)>& allowed,
                                       platform::Status* status) {
  if constexpr (kPlainStore) {
    account::AccountNumbers saved;
    const account::UpdateResult result = UpdatePlainFile(
        Acc,
        [&](account::AccountNumbers* numbers) {
          SetPlain(*numbers);
          if (!allowed(Balance)) return false;
          // The sum is 64 bits wide and is cut to 32 here, so |allowed| must have checked the
          // range. With 300 on file and a change of -120, 180 goes to the file while the record
          // still holds 300.
          numbers->Balance = static_cast<int32_t>(Balance + change);
          saved = *numbers;
          return true;
        },
        status);
    // The record takes the new balance only once it is on file; after a failed write it keeps the
    // old one.
    if (result == account::UpdateResult::kWritten) SetPlain(saved);
    return result;
  } else {
    ScrambledFields on_file;
    const account::UpdateResult result = UpdateCipherFile(
        Acc,
        [&](ScrambledFields* fields) {
          // Kept because Encrypt below overwrites the record's fields before the outcome of the
          // write is known.
          on_file = *fields;
          SetFields(*fields);
          Decrypt();
          if (!allowed(Balance)) return false;
          // Unlike the plain branch, this changes the record at once, since Encrypt builds the
          // fields from it.
          Balance = static_cast<int32_t>(Balance + change);
          Encrypt();
          *fields = Fields();
          return true;
        },
        status);
    // A file that could not be written keeps the balance the record now
    // takes back from it.
    if (result == account::UpdateResult::kFailed) {
      SetFields(on_file);
      Decrypt();
    }
    return result;
  }
}

platform::CreateResult Bank::CreateAcc() {
  platform::Status status;
  platform::CreateResult created;
  if constexpr (kPlainStore) {
    created = CreatePlainFile(Acc, Plain(), &status);
  } else {
    Encrypt();
    created = CreateCipherFile(Acc, Fields(), &status);
  }
  platform::Report(status);
  return created;
}

bool Bank::OpenAcc() {
  // Comes before the file is read, so every attempt passes through it, whether or not the account
  // exists.
  SignInGuesses().BeforeAnswer();
  if constexpr (kPlainStore) {
    // An account text that is not all digits names no file and is not
    // looked for.
    platform::Status status;
    const std::optional<account::AccountNumbers> numbers = ReadPlainFile(Acc, &status);
    if (!numbers) {
      platform::Report(status);
      std::cout << "Wrong Account Number, Please try again!\n";
      return false;
    }
    // Set before the check, which compares with the Pass from the file. The record therefore holds
    // the account's numbers even when the password is refused; callers must go by the return
    // value.
    SetPlain(*numbers);
    if (digitValue(Pwd) != Pass) {
      return RefusedPassword(Acc);
    }
    SignInGuesses().RightPassword();
    return true;
  } else {
    platform::Status status;
    const std::optional<ScrambledFields> fields = ReadCipherFile(Acc, &status);
    if (!fields) {
      platform::Report(status);
      std::cout << "Wrong Account Number, Please try again!\n";
      return false;
    }
    SetFields(*fields);
    if (!PasswordMatches(*fields, Pwd)) {
      return RefusedPassword(Acc);
    }
    // Pwd has matched by now, so it is the right key for the fields just set.
    Decrypt();
    SignInGuesses().RightPassword();
    return true;
  }
}

}  // namespace classic
