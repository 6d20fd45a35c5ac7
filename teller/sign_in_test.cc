/*
 * Plays typed keys into the sign-in and into whole services, then checks the screen, the activity
 * log and the fields left in the record. Each test starts from the same two account files in a
 * temporary folder. The sign-in repeats until it succeeds, so a script for it must end with a
 * right account and password. A script that is too short fails the test through the callback given
 * to its source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "account/account_file.h"
#include "account/account_store.h"
#include "platform/console.h"
#include "teller/bank.h"
#include "testing/script_source.h"
#include "testing/session_fixture.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileText;

// Signs |bank| in with |keys|; returns what the screen showed.
std::string SignIn(Bank& bank, const std::string& keys) {
  platform::SetInputForTesting(std::make_unique<testing_support::ScriptSource>(
      keys, 4096, [] { ADD_FAILURE() << "the sign-in read past its keys"; }));
  std::ostringstream screen;
  std::streambuf* saved = std::cout.rdbuf(screen.rdbuf());
  bank.CheckAccess();
  // The buffer is put back before screen goes out of scope; std::cout would otherwise write to a
  // destroyed one.
  std::cout.rdbuf(saved);
  return screen.str();
}

// A folder with account 12345 (password 54321, balance 700) and account
// 01234 (password 00077, balance -5).
class SignInTest : public ::testing::Test {
 protected:
  // The second account covers leading zeros in number and password, and a balance below zero.
  SignInTest() {
    WriteAccount("12345", 54321, 700);
    WriteAccount("01234", 77, -5);
    bank_.BgImage = "background.jpg";
  }
  TempDir dir_;
  Bank bank_;
};

const char kAccountPrompt[] = "Please input your Account number: ";
const char kPasswordPrompt[] = "Please input your password: ";

TEST_F(SignInTest, RefusalsThenSuccessOneRowEach) {
  bank_.Amt = "20";
  // Each attempt is an account and a password, each ended by a carriage return. The first four are
  // refused and the fifth succeeds, which ends the dialogue with no keys left over.
  const std::string screen = SignIn(bank_,
                                    "99999\r54321\r"    // no such account
                                    "012345\r54321\r"   // a leading zero names another file
                                    "\r\r"              // nothing typed: the file ".zb"
                                    "12345\r54320\r"    // wrong password
                                    "12345\r0054321\r"  // leading zeros of a password do not matter
  );
  const std::string wrong_account = "Wrong Account Number, Please try again!\n";
  // One star appears for each key and not for each digit of the value: "012345" shows six and
  // "0054321" shows seven.
  EXPECT_EQ(screen, std::string(kAccountPrompt) + "*****\n" + kPasswordPrompt + "*****\n" +
                        wrong_account + kAccountPrompt + "******\n" + kPasswordPrompt + "*****\n" +
                        wrong_account + kAccountPrompt + "\n" + kPasswordPrompt + "\n" +
                        wrong_account + kAccountPrompt + "*****\n" + kPasswordPrompt +
                        "*****\nWrong Password! Try again!\n" + kAccountPrompt + "*****\n" +
                        kPasswordPrompt + "*******\n");
  // The log holds numbers and not the typed text, so "012345" is logged as 12345 although no such
  // file was found, and an empty entry as 0.
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{
                                "99999 Open Account $20 Rejected",
                                "12345 Open Account $20 Rejected",
                                "0 Open Account $20 Rejected",
                                "12345 Open Account $20 Rejected",
                                "12345 Open Account $20 Approved",
                            }));
  EXPECT_EQ(bank_.Acc, "12345");
  // The typed text keeps its zeros, while the number used for the comparison is 54321.
  EXPECT_EQ(bank_.Pwd, "0054321");
  EXPECT_EQ(bank_.AccNum, 12345);
  EXPECT_EQ(bank_.Pass, 54321);
  EXPECT_EQ(bank_.Balance, 700);
}

TEST_F(SignInTest, RecordTakesTheNewAccountsValues) {
  SignIn(bank_, "12345\r54321\r");
  // The same record is used again, so a value left from the first account would show: the balance
  // must go from 700 to -5. The typed "77" matches the stored password 00077.
  SignIn(bank_, "01234\r77\r");
  EXPECT_EQ(bank_.Acc, "01234");
  EXPECT_EQ(bank_.AccNum, 1234);
  EXPECT_EQ(bank_.Pass, 77);
  EXPECT_EQ(bank_.Balance, -5);
  // No amount was put in the record, which the log shows as N/A.
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{"12345 Open Account N/A Approved",
                                                      "1234 Open Account N/A Approved"}));
}

// Both files exist, but one is empty and the other has only two lines. Neither reads as an
// account, so the customer gets the same answer as for a missing file.
TEST_F(SignInTest, EmptyOrForeignFileIsAWrongAccount) {
  WriteFileText("22222.zb", "");
  WriteFileText("33333.zb", "1\n2\n");
  const std::string screen = SignIn(bank_, "22222\r1\r33333\r1\r12345\r54321\r");
  size_t refusals = 0;
  // The search resumes one character past the last match, so each refusal is counted once.
  for (size_t at = screen.find("Wrong Account Number"); at != std::string::npos;
       at = screen.find("Wrong Account Number", at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 2u);
  EXPECT_EQ(bank_.Balance, 700);
}

TEST_F(SignInTest, LongPasswordNeverWrapsOntoAFiveDigitOne) {
  // 4295021617 is 2^32 + 54321: a wrapping conversion would take it for
  // 54321.
  const std::string screen = SignIn(bank_, "12345\r4295021617\r12345\r54321\r");
  // Had the long entry been accepted, the dialogue would have ended there without this message,
  // leaving the second pair of keys unread.
  EXPECT_NE(screen.find("Wrong Password! Try again!"), std::string::npos);
}

}  // namespace

namespace {

// Every service leaves no password in the record once it ends: neither as
// typed, nor as a number, nor in the stored numbers that give it away.
TEST_F(SignInTest, EveryServiceForgetsThePasswordWhenItEnds) {
  // The withdrawal below answers y to the receipt, so a printer must be there to take it.
  FakePrinter printer;
  struct Case {
    unsigned code;
    const char* keys;
  } const cases[] = {
      {0, "22222\r22222\r33333\r33333\r"},
      {1, "12345\r54321\rn\n"},
      {2, "12345\r54321\r20\ry\n"},
      {4, "12345\r54321\rn\n"},
  };
  // One record serves all the cases in turn, as it does for customers of the running program.
  for (const Case& c : cases) {
    // A new source for each case, so keys left unread by one service cannot reach the next.
    platform::SetInputForTesting(std::make_unique<testing_support::ScriptSource>(
        c.keys, 4096, [] { ADD_FAILURE() << "the service read past its keys"; }));
    std::ostringstream screen;
    std::streambuf* saved = std::cout.rdbuf(screen.rdbuf());
    EXPECT_TRUE(bank_.Serve(c.code, "background.jpg")) << c.code;
    std::cout.rdbuf(saved);
    EXPECT_EQ(bank_.Pwd, "") << c.code;
    EXPECT_EQ(bank_.Pass, 0) << c.code;
    // Compared with a value-initialized set of numbers, so every stored number must have been
    // cleared.
    EXPECT_EQ(bank_.Stored(), account::AccountNumbers{}) << c.code;
  }
  // The balance falls from 700 to 680 through the 20 taken by code 2. Without this check, services
  // that returned at once would pass all the checks above.
  EXPECT_EQ(BalanceOnFile("12345", 54321), 680) << "the services ran";
}

}  // namespace
