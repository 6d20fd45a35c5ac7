/*
 * Runs the teller program through account openings in a temporary folder and checks three traces
 * of each: the screen text, the logged events and the account files. Two tests feed all keys at
 * once and compare the whole screen; the third keeps a live session, so that a file can appear
 * between two prompts. ExpectAccount reads a new file back with its password.
 */
#include <gtest/gtest.h>

#include "account/account_file.h"
#include "testing/live_session.h"
#include "testing/session_fixture.h"

namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

const std::string kOpeningScreen = std::string(kStartToMainMenu) + "[clear][banner]";
const std::string kCreated =
    std::string("[clear][clear]Account created successful! Thank You\n") + kMainMenu;
const char kNumber[] = "Please choose input your desired account number (xxxxx): ";
const char kPassword[] = "Please input your password: ";
const char kConfirm[] = "Please comfirm: ";

void ExpectAccount(const std::string& acc, int32_t number, int32_t pass) {
  const auto stored = account::ReadAccountFile(acc);
  // A fatal failure leaves this helper only, but before the empty optional is read below.
  ASSERT_TRUE(stored.has_value()) << acc;
  const account::AccountNumbers plain = account::Decrypt(*stored, pass);
  EXPECT_EQ(plain.AccNum, number);
  EXPECT_EQ(plain.Pass, pass);
  EXPECT_EQ(plain.Balance, 0);
  // Looks at the numbers as stored, not decrypted: the password is on file under the mask, so
  // password 0 is stored as kMask itself.
  EXPECT_EQ(stored->Pass, pass ^ account::kMask);
}

TEST(AccountOpeningTest, RefusalsInTheirOrderThenTheAccount) {
  TempDir dir;
  // Both numbers are taken before the session starts; the contents need only be there, and
  // 11111.zb is compared at the end to show that a refusal leaves it alone.
  WriteFileText("11111.zb", "1\n2\n3\n");
  WriteFileText("00000.zb", "4\n5\n6\n");
  const std::string keys =
      "1234\r"           // too short
      "123456\r"         // too long
      "11111\r"          // exists
      "00000\r"          // exists, so not the all-zero refusal
      "12345\r54321\r"   // confirmation differs
      "12345\r012345\r"  // confirmation with a leading zero: the same value
      "123\r"            // password too short
      "00000\r1\r"       // confirmation differs
      "00000\r00000\r";  // all-zero password
  const auto result = RunTeller("1\n1\n" + keys + "7\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Normalized(result.out),
            kOpeningScreen + kNumber + "****\nThe account number must be 5 digits\n" + kNumber +
                "******\nThe account number must be 5 digits\n" + kNumber +
                "*****\nThe account alerady exist, please input a new number\n" + kNumber +
                "*****\nThe account alerady exist, please input a new number\n" + kNumber +
                "*****\n" + kConfirm + "*****\nPlease try again!\n" + kNumber + "*****\n" +
                kConfirm + "******\n" + kPassword + "***\nThe password must be 5 digit\n" +
                kPassword + "*****\n" + kConfirm + "*\nPlease try again!\n" + kPassword +
                "*****\n" + kConfirm + "*****\n" + kCreated);
  // Numbers are logged as values, so 00000 gives 0. Where the confirmation of the number differs,
  // the row holds the confirmation, 54321, not the first entry. The two rows of 12345 Rejected are
  // the short password and its differing confirmation: both ask for the password again and keep
  // the number.
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{
                                "1234 Open Account N/A Rejected",
                                "123456 Open Account N/A Rejected",
                                "11111 Open Account N/A Rejected",
                                "0 Open Account N/A Rejected",
                                "54321 Open Account N/A Rejected",
                                "12345 Open Account N/A Rejected",
                                "12345 Open Account N/A Rejected",
                                "12345 Open Account N/A Approved",
                            }));
  // Password 00000 is accepted, unlike an all-zero number, and has the value 0.
  ExpectAccount("12345", 12345, 0);
  EXPECT_EQ(ReadFileText("11111.zb"), "1\n2\n3\n");
}

// With no file 00000.zb in the folder, the number gets past the check for a taken one and meets
// the refusal of zero.
TEST(AccountOpeningTest, AllZeroNumberIsRefusedWithoutALogRow) {
  TempDir dir;
  const auto result = RunTeller("1\n1\n00000\r00042\r00042\r54321\r54321\r7\n");
  EXPECT_EQ(Normalized(result.out), kOpeningScreen + kNumber +
                                        "*****\nNON ZERO account number please!\n" + kNumber +
                                        "*****\n" + kConfirm + "*****\n" + kPassword + "*****\n" +
                                        kConfirm + "*****\n" + kCreated);
  EXPECT_EQ(LoggedEvents(), std::vector<std::string>{"42 Open Account N/A Approved"});
  // The file's name keeps the five digits typed, 00042, while the number inside it and in the log
  // is 42.
  ExpectAccount("00042", 42, 54321);
}

// The number is free when it is typed and taken when the file is to be created, so the refusal has
// to come from the creation itself.
TEST(AccountOpeningTest, AccountCreatedMeanwhileIsNeverReplaced) {
  TempDir dir;
  testing_support::LiveSession teller(testing_support::BinPath("teller"),
                                      testing_support::LiveSession::Console::kPipe);
  teller.Send("1\n1\n22222\r22222\r");
  // The password prompt proves that the number has passed its check; a file written earlier could
  // be refused at the number prompt, and the test would miss the case it is for.
  ASSERT_TRUE(teller.WaitFor(kPassword));
  // Another front end opens the same number while this one asks for the
  // password.
  WriteFileText("22222.zb", "7\n8\n9\n");
  teller.Send("33333\r33333\r");
  ASSERT_TRUE(teller.WaitFor("The account alerady exist, please input a new number\n"));
  ASSERT_TRUE(teller.WaitFor(kNumber));
  // The refusal goes back to the number, so a password is typed anew as well: the account gets
  // 44444, not the 33333 of the refused try.
  teller.Send("22223\r22223\r44444\r44444\r7\n");
  EXPECT_EQ(teller.Wait(), 0);
  EXPECT_EQ(ReadFileText("22222.zb"), "7\n8\n9\n");
  ExpectAccount("22223", 22223, 44444);
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{"22222 Open Account N/A Rejected",
                                                      "22223 Open Account N/A Approved"}));
}

}  // namespace
