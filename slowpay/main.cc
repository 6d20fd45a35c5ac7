// slowpay ACCOUNT PASSWORD AMOUNT MINUTES
// slowpay ACCOUNT - AMOUNT MINUTES      (the line on standard input)
//
// Started detached by the front end for each deposit, which puts the
// deposit on file first and writes the name of its file as the one line on
// the worker's standard input: the worker settles that file when its delay
// of MINUTES ends, if it is still there. Run by hand, it credits AMOUNT to
// the account file of ACCOUNT after MINUTES, if PASSWORD is the account's;
// given "-" for it, the password is the line on standard input, kept off
// the command line. Whatever its arguments, it first credits the pending
// deposits that fell due while no program ran. It shows nothing and always
// ends with status 0; the causes of failures go to the system log, or
// where the machine has none to the file slowpay-HOST.log of the folder.
#include <optional>
#include <string>

#include "account/account_file.h"
#include "account/deposit_record.h"
#include "platform/folder.h"
#include "platform/operator_log.h"
#include "platform/process.h"
#include "slowpay/worker.h"

namespace {

// The longest line taken from standard input: a deposit's name or a
// password is far shorter.
constexpr size_t kMaxInputLine = 256;

// The order that |line|, read from standard input, gives for |account|: a
// deposit's name, or else a password. std::nullopt for a line that would
// name a deposit but is not exactly one of |account|'s: the line is outside
// input, and it must pick no other file.
std::optional<slowpay::Order> OrderFromLine(const std::string& account, const std::string& line) {
  if (!account::NamesDeposit(line)) return slowpay::Order{"", line};
  const std::optional<account::DepositName> named = account::ParseDepositName(line);
  if (!named || named->acc != account) return std::nullopt;
  return slowpay::Order{line, ""};
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenClosedStandardDescriptors();
  try {
    // Before the password is read or copied.
    platform::KeepOutOfCoreDumps();
    // The line on standard input, read before anything else; a password on
    // the command line is copied and hidden first of all, since every local
    // user can read it in the process listings for as long as it stands
    // there.
    const bool from_input = argc > 2 && std::string(argv[2]) == "-";
    const std::optional<std::string> line =
        from_input ? platform::ReadStandardInputLine(kMaxInputLine) : std::nullopt;
    const std::string password = argc > 2 && !from_input ? argv[2] : "";
    if (!from_input) platform::HideArgument(argc, argv, 2);
    platform::UseSystemLogSink("slowpay");
    // Before any file of the folder is believed.
    if (!platform::TrustWorkingFolder()) return 0;
    slowpay::StartUp();
    // A longer account value, or one that is not all digits, would name
    // another account's file or one outside the working folder.
    if (argc < 5 || !account::IsAccountValue(argv[1])) return 0;
    std::optional<slowpay::Order> order = slowpay::Order{"", password};
    if (from_input) order = line ? OrderFromLine(argv[1], *line) : std::nullopt;
    if (order) slowpay::Run(argv[1], *order, argv[3], argv[4]);
  } catch (...) {
    // Nothing more to report: the worker has no console.
  }
  return 0;
}
