/*
 * Checks withdrawals from account 12345 by running teller and comparing what the customer sees
 * with what is left in the account file and the log. The first test gives teller its whole input
 * at once and also checks the receipt and the printer. The second keeps a live session open at the
 * amount prompt, changes the account file behind it, and only then sends the amount.
 */
#include <gtest/gtest.h>

#include <functional>

#include "testing/live_session.h"
#include "testing/session_fixture.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;

const char kSignIn[] =
    "Please input your Account number: *****\n"
    "Please input your password: *****\n";
const char kAmount[] = "Please input the amount of your withdraw: ";
const char kRefused[] =
    "\nNon-sufficient funds to complete withdraw\n"
    "Press any key to continue . . . \n";
const char kPaid[] = "\nWithdraw Successful\nPrint Recipt? (Y/N)\n";

// teller's screens for a withdrawal by 12345 with the amounts |entries|
// shown as typed, each but the last refused.
std::string Transcript(const std::vector<std::string>& entries) {
  std::string out = std::string(kStartToMainMenu) + "[clear][banner]" + kSignIn;
  // The last entry gets the paid text and those before it the refusal: {"101", "50"} gives prompt,
  // 101, refusal, prompt, 50, paid. The list therefore needs at least one entry to show a
  // withdrawal.
  for (size_t i = 0; i < entries.size(); ++i) {
    out += kAmount + entries[i] + (i + 1 < entries.size() ? kRefused : kPaid);
  }
  return out + "[clear]" + kMainMenu;
}

TEST(WithdrawalTest, Sessions) {
  const std::string signed_in = "12345 Open Account N/A Approved";
  // Each case starts from a balance of 100. 4294967396 is 2^32 + 100, so cut to 32 bits it would
  // be 100 and the balance would cover it; it is held at 2147483647 instead, refused, and logged
  // so. An empty entry has the value 0, which is charged and logged as N/A. The x after a refused
  // amount is the key for the pause.
  struct Case {
    const char* name;
    std::string keys;  // after the sign-in: amounts, pause keys, the answer
    std::string transcript;
    int32_t balance;  // on file afterwards
    std::vector<std::string> events;
    std::string receipt;  // "" for none
  } const cases[] = {
      {"all of the balance",
       "100\rn\n",
       Transcript({"100"}),
       0,
       {signed_in, "12345 Withdraw $100 Approved"},
       ""},
      {"refused, then a new empty entry",
       "101\rx50\rN\n",
       Transcript({"101", "50"}),
       50,
       {signed_in, "12345 Withdraw $101 Rejected", "12345 Withdraw $50 Approved"},
       ""},
      {"Enter alone withdraws 0",
       "\rx\n",
       Transcript({""}),
       100,
       {signed_in, "12345 Withdraw N/A Approved"},
       ""},
      {"a long entry never wraps to a small amount",
       "4294967396\rx60\ry\n",
       Transcript({"4294967396", "60"}),
       40,
       {signed_in, "12345 Withdraw $2147483647 Rejected", "12345 Withdraw $60 Approved"},
       ExpectedReceipt("Withdraw", "12345", "60")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    FakePrinter printer;
    WriteAccount("12345", 54321, 100);
    const auto result = RunTeller("1\n3\n12345\r54321\r" + c.keys + "7\n");
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(Normalized(result.out), c.transcript) << c.name;
    EXPECT_EQ(BalanceOnFile("12345", 54321), c.balance) << c.name;
    EXPECT_EQ(LoggedEvents(), c.events) << c.name;
    // A case without a receipt expects empty text here and no call of the printer below.
    EXPECT_EQ(WithoutClock(ReadFileText("recipt.txt")), c.receipt) << c.name;
    EXPECT_EQ(printer.Calls().empty(), c.receipt.empty()) << c.name;
  }
}

// The account's file changes while teller waits for the amount: the
// settlement worker credits a deposit, or another front end withdraws.
TEST(WithdrawalTest, ChargesTheBalanceOnFileAtTheMomentOfTheWrite) {
  // A charge on the balance seen at sign-in would give other results: 100 - 50 = 50 would lose the
  // credit, where 100 + 500 - 50 leaves 550. In the second case 100 would cover the 50 that the 30
  // now on file must refuse.
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    std::string keys;
    int32_t balance;
    std::vector<std::string> events;
  } const cases[] = {
      {"a credit since the sign-in is kept",
       [] {
         testing_support::RunSession(testing_support::BinPath("slowpay"), "",
                                     {"12345", "54321", "500", "0"});
       },
       "50\r",
       550,
       {"12345 Withdraw $50 Approved"}},
      {"a balance that no longer covers refuses",
       [] { WriteAccount("12345", 54321, 30); },
       "50\rx30\r",
       0,
       {"12345 Withdraw $50 Rejected", "12345 Withdraw $30 Approved"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteAccount("12345", 54321, 100);
    testing_support::LiveSession teller(testing_support::BinPath("teller"),
                                        testing_support::LiveSession::Console::kPipe);
    teller.Send("1\n3\n12345\r54321\r");
    // The prompt comes after the sign-in, so waiting for it makes sure that the change falls
    // between the sign-in and the charge.
    ASSERT_TRUE(teller.WaitFor(kAmount)) << c.name;
    c.meanwhile();
    teller.Send(c.keys);
    // This question follows a successful charge, so the refusals are over by now.
    ASSERT_TRUE(teller.WaitFor("Print Recipt? (Y/N)\n")) << c.name;
    teller.Send("n\n7\n");
    EXPECT_EQ(teller.Wait(), 0) << c.name;
    EXPECT_EQ(BalanceOnFile("12345", 54321), c.balance) << c.name;
    std::vector<std::string> events = {"12345 Open Account N/A Approved"};
    events.insert(events.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(LoggedEvents(), events) << c.name;
  }
}

}  // namespace
