// The account file of the plain builds: three decimal lines.
#include <iostream>
#include <optional>

#include "classic/bank.h"
#include "classic/plain_store.h"
#include "text/number_text.h"

namespace classic {

account::UpdateResult Bank::SaveAcc(int64_t change, const std::function<bool(int32_t)>& allowed) {
  account::AccountNumbers saved;
  const account::UpdateResult result = UpdatePlainFile(Acc, [&](account::AccountNumbers* numbers) {
    SetPlain(*numbers);
    if (!allowed(Balance)) return false;
    numbers->Balance = static_cast<int32_t>(Balance + change);
    saved = *numbers;
    return true;
  });
  if (result == account::UpdateResult::kWritten) SetPlain(saved);
  return result;
}

platform::CreateResult Bank::CreateAcc() { return CreatePlainFile(Acc, Plain()); }

bool Bank::OpenAcc() {
  // An account text that is not all digits names no file and is not looked for.
  const std::optional<account::AccountNumbers> numbers = ReadPlainFile(Acc);
  if (!numbers) {
    std::cout << "Wrong Account Number, Please try again!\n";
    return false;
  }
  SetPlain(*numbers);
  if (digitValue(Pwd) != Pass) {
    std::cout << "Wrong Password! Try again!\n";
    return false;
  }
  return true;
}

}  // namespace classic
