// The account file of the plain builds: three decimal lines.
#include <iostream>
#include <optional>

#include "account/number_text.h"
#include "classic/bank.h"
#include "classic/plain_store.h"

namespace classic {

bool Bank::SaveAcc() { return WritePlainFile(Acc, {AccNum, Pass, Balance}); }

platform::CreateResult Bank::CreateAcc() {
  return CreatePlainFile(Acc, {AccNum, Pass, Balance});
}

bool Bank::OpenAcc() {
  // An account text that is not all digits names no file and is not looked for.
  const std::optional<account::PlainNumbers> numbers = ReadPlainFile(Acc);
  if (!numbers) {
    std::cout << "Wrong Account Number, Please try again!\n";
    return false;
  }
  Balance = numbers->Balance;
  AccNum = numbers->AccNum;
  Pass = numbers->Pass;
  if (digitValue(Pwd) != Pass) {
    std::cout << "Wrong Password! Try again!\n";
    return false;
  }
  return true;
}

}  // namespace classic
