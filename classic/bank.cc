/*
 * Runs the customer services on the single record Me: each one clears the screen, shows the
 * banner, takes typed entries and then works on the account file. Deposit and Withdraw must sign
 * in first, because CheckAccess sets the Acc that names the file SaveAcc changes. They give
 * SaveAcc a change and a test of the balance, then branch on the result: written offers a receipt,
 * declined asks for another amount, and the rest end the service with a message. SetAccount fills
 * the record itself and leaves the writing to CreateAcc.
 */
#include "classic/bank.h"

#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <optional>
#include <tuple>

#include "account/account_file.h"
#include "classic/banner.h"
#include "classic/key_entry.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/file.h"
#include "screens/answer.h"
#include "screens/clear_command.h"
#include "screens/not_completed.h"
#include "screens/opening_dialogue.h"
#include "screens/receipt.h"
#include "screens/sign_in_dialogue.h"
#include "text/number_text.h"
#include "text/secret_text.h"

namespace classic {

Bank Me;

namespace {

// Whether |balance| + |change| stays within 32 bits.
bool InRange(int32_t balance, int64_t change) {
  // Added in 64 bits, where a change widened from 32 bits cannot overflow: 2147483000 + 1000 gives
  // 2147484000, above 2147483647, so the answer is false.
  const int64_t result = int64_t{balance} + change;
  return result >= std::numeric_limits<int32_t>::min() &&
         result <= std::numeric_limits<int32_t>::max();
}

// Prints |prompt| and reads a whole number until the reply is one.
int32_t ReadAmount(const char* prompt) {
  for (;;) {
    std::cout << prompt;
    const std::optional<int32_t> Amount = platform::ReadNumber();
    if (Amount) return *Amount;
  }
}

// Prints |prompt|, takes an entry by the build's keypad entry and prints a
// line end.
std::string TypedEntry(const char* prompt) {
  std::string entry;
  std::cout << prompt;
  ReadEntry(entry, kThisBuild.key_entry);
  std::cout << "\n";
  return entry;
}

// Tells the customer that the account file could not be written, and
// holds the screen for it: the menu clears it next.
void TellNotCompleted() {
  std::cout << kNotCompleted;
  platform::RunCommand("pause");
}

}  // namespace

void ClearScreen() { platform::RunCommand(kThisBuild.clear_through_cls ? Cls : "cls"); }

void Bank::yAd() { WriteClassicBanner(std::cout, DrawSlot()); }

account::AccountNumbers Bank::Plain() const {
  return {.AccNum = AccNum, .Pass = Pass, .Balance = Balance};
}

void Bank::SetPlain(const account::AccountNumbers& plain) {
  // The two lists pair up by position, so they must name the fields in the same order.
  std::tie(AccNum, Pass, Balance) = std::tie(plain.AccNum, plain.Pass, plain.Balance);
}

// Acc, AccNum and Balance keep their values.
void Bank::ForgetPasswords() {
  text::Wipe(&Pwd);
  Pass = 0;
  for (std::string* stored : {&AccNum_Enc, &Pass_Enc, &Balance_Enc}) text::Wipe(stored);
}

void Bank::CheckAccess() {
  // SignIn gets the addresses of Acc and Pwd because OpenAcc takes no arguments and reads both
  // from the record.
  SignIn(
      &Acc, &Pwd, [](std::string& entry) { ReadEntry(entry, kThisBuild.key_entry); },
      [this] { return OpenAcc(); });
}

void Bank::Deposit() {
  ClearScreen();
  yAd();
  CheckAccess();
  for (;;) {
    const int32_t Amount = ReadAmount("Please input your amount of deposit: ");
    // Checked on the balance on file, read again with the account locked.
    const account::UpdateResult saved = SaveAcc(Amount, [Amount](int32_t balance) {
      // Only the exact amount is refused: 1000000 is declined, while 1000001 goes on to the range
      // test.
      return Amount != kThisBuild.refused_deposit && InRange(balance, Amount);
    });
    if (saved == account::UpdateResult::kWritten) {
      std::cout << "\nDeposit Successful\n";
      if (WantsReceipt()) Print(0, Amount);
      return;
    }
    if (saved != account::UpdateResult::kDeclined) return TellNotCompleted();
    std::cout << "\nDo you have that much money?\n";
  }
}

void Bank::Withdraw() {
  ClearScreen();
  yAd();
  CheckAccess();
  for (;;) {
    const int32_t Amount = ReadAmount(kThisBuild.withdraw_prompt);
    // Widened before the sign is changed, since the negative of the lowest 32-bit number does not
    // fit 32 bits. With 300 on file, an amount of 500 fails the first test and is declined.
    const account::UpdateResult saved = SaveAcc(-int64_t{Amount}, [Amount](int32_t balance) {
      return balance >= Amount && InRange(balance, -int64_t{Amount});
    });
    if (saved == account::UpdateResult::kWritten) {
      std::cout << "\nWithdraw Successful\n";
      if (WantsReceipt()) Print(1, Amount);
      return;
    }
    if (saved != account::UpdateResult::kDeclined) return TellNotCompleted();
    std::cout << kThisBuild.withdraw_refusal << "\n";
    platform::RunCommand("pause");
  }
}

bool Bank::SetAccount() {
  ClearScreen();
  yAd();
  OpeningDialogue dialogue;
  dialogue.entry = TypedEntry;
  dialogue.account_length_message = kThisBuild.account_length_message;
  dialogue.password_length_message = kThisBuild.password_length_message;
  dialogue.refuse_zero_account = false;
  dialogue.refused = [](int32_t) {};
  if (!OpenAccount(dialogue, &Acc, &Pwd, [this] {
        // The numbers must be set before CreateAcc, which writes the file from them and not from
        // the typed text.
        AccNum = digitValue(Acc);
        Pass = digitValue(Pwd);
        Balance = 0;
        return CreateAcc();
      })) {
    return false;
  }
  ClearScreen();
  return true;
}

void Bank::Print(int32_t Type, int32_t Amount) {
  // Read once, so that the console and the receipt show the same moment.
  const platform::DateTime now = platform::LocalDateTime();
  if (kThisBuild.receipt_date_on_console) {
    std::cout << "Today's date: " << now.date << "\n"
              << "Time: " << now.time << "\n";
  }
  PrintReceiptFile(::ReceiptText(Type, AccNum, Amount, now, kThisBuild.receipt_service_first));
}

}  // namespace classic
