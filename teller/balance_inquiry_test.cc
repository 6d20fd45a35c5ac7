/*
 * Runs whole teller sessions that ask for a balance and checks what each leaves behind: screen
 * text, activity log, receipt file, printer calls and an account file. A row of the table gives
 * the keys typed and the results; the loop gives it a folder of its own with the same two
 * accounts, so no row sees the log or receipt of another.
 */
#include <gtest/gtest.h>

#include "testing/session_fixture.h"

namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;

// The rows type accounts and passwords of five digits, shown as five stars each.
const char kSignIn[] =
    "Please input your Account number: *****\n"
    "Please input your password: *****\n";

// The screens from the menu choice back to the main menu; |acc| is expected as typed, with its
// leading zero.
std::string BalanceScreen(const std::string& acc, const std::string& balance) {
  return std::string("[clear][banner]") + kSignIn +
         "[clear][banner]\tYour account number is:" + acc +
         "\n\tYour account balance is:" + balance + "\nPrint Recipt? (Y/N)\n[clear]" + kMainMenu;
}

TEST(BalanceInquiryTest, Sessions) {
  struct Case {
    const char* name;
    std::string input;  // after the language choice
    std::string transcript;
    std::vector<std::string> events;
    std::string receipt;
  } const cases[] = {
      {"declined receipt",
       "4\n12345\r54321\rn\n",
       BalanceScreen("12345", "700"),
       {"12345 Open Account N/A Approved", "12345 Check Balance N/A Approved"},
       ""},
      {"account typed with a leading zero",
       "4\n01234\r00077\ry\n",
       BalanceScreen("01234", "-5"),
       {"1234 Open Account N/A Approved", "1234 Check Balance N/A Approved"},
       ExpectedReceipt("Check Balance", "1234", "$-5")},
      {"the amount of the last withdrawal in the run",
       "3\n12345\r54321\r60\rn\n4\n12345\r54321\rY\n",
       "[clear][banner]" + std::string(kSignIn) +
           "Please input the amount of your withdraw: 60\nWithdraw Successful\n"
           "Print Recipt? (Y/N)\n[clear]" +
           kMainMenu + BalanceScreen("12345", "640"),
       {"12345 Open Account N/A Approved", "12345 Withdraw $60 Approved",
        "12345 Open Account $60 Approved", "12345 Check Balance $60 Approved"},
       ExpectedReceipt("Check Balance", "12345", "$640")},
  };
  for (const Case& c : cases) {
    // The folder comes first: the account files, log and receipt all go by names relative to it.
    TempDir dir;
    FakePrinter printer;
    WriteAccount("12345", 54321, 700);
    // The password 77 matches the typed 00077, as its value counts; the account's file name keeps
    // the leading zero.
    WriteAccount("01234", 77, -5);
    const std::string before = ReadFileText("01234.zb");
    const auto result = RunTeller("1\n" + c.input + "7\n");
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(Normalized(result.out), kStartToMainMenu + c.transcript) << c.name;
    EXPECT_EQ(LoggedEvents(), c.events) << c.name;
    EXPECT_EQ(WithoutClock(ReadFileText("recipt.txt")), c.receipt) << c.name;
    // The printer must be called exactly when the row expects a receipt.
    EXPECT_EQ(printer.Calls().empty(), c.receipt.empty()) << c.name;
    EXPECT_EQ(ReadFileText("01234.zb"), before) << c.name;
  }
}

}  // namespace
