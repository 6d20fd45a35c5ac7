/*
 * Checks the scrambling, the file's text and its parser, first on numbers in memory and then
 * through a real file. That file is created by a LockedAccount and read back by ReadAccountFile,
 * so writer and reader are held to the same format.
 */
#include "account/account_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "account/account_store.h"
#include "testing/temp_dir.h"

namespace account {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

// Stored numbers in the file's line order.
AccountNumbers Lines(int32_t balance, int32_t acc_num, int32_t pass) {
  // Set by name because the struct's own order is number, password, balance, unlike the file's.
  AccountNumbers stored;
  stored.Balance = balance;
  stored.AccNum = acc_num;
  stored.Pass = pass;
  return stored;
}

TEST(AccountFileTest, ScramblingRelationAndRoundTrip) {
  // Stored, these become 54346, 54379 and -54473; the negative balance shows that the sign bits
  // survive the exclusive or.
  const AccountNumbers plain{123, 54321, -250};
  const AccountNumbers stored = Encrypt(plain);
  EXPECT_EQ(stored.AccNum, 123 ^ 54321);
  EXPECT_EQ(stored.Pass, 54321 ^ kMask);
  EXPECT_EQ(stored.Balance, -250 ^ 54321);
  EXPECT_EQ(stored.Pass & ~0xFF, 54321 & ~0xFF) << "the mask has eight bits only";
  const AccountNumbers back = Decrypt(stored, 54321);
  EXPECT_EQ(back.AccNum, 123);
  EXPECT_EQ(back.Pass, 54321);
  EXPECT_EQ(back.Balance, -250);
  EXPECT_TRUE(PasswordMatches(stored, 54321));
  EXPECT_FALSE(PasswordMatches(stored, 54320));
  // The stored form is no password itself: masked once more it gives 54321, not the stored 54379.
  EXPECT_FALSE(PasswordMatches(stored, 54321 ^ kMask));
}

TEST(AccountFileTest, WritesThreeLinesAndReadsThemBack) {
  TempDir dir;
  const AccountNumbers stored = Encrypt({123, 11111, -5});
  HoldFailure failure;
  // Hold rather than Open, which fails with kNoAccount while the file does not exist yet.
  ASSERT_EQ(LockedAccount::Hold("00123", &failure)->Create(stored),
            platform::CreateResult::kCreated);
  EXPECT_EQ(ReadFileText("00123.zb"), FormatAccountFile(stored));
  EXPECT_EQ(FormatAccountFile(Lines(-7, 42, 0)), "-7\n42\n0\n");
  struct stat info = {};
  stat("00123.zb", &info);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto read = ReadAccountFile("00123");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Balance, stored.Balance);
  EXPECT_EQ(read->AccNum, stored.AccNum);
  EXPECT_EQ(read->Pass, stored.Pass);
  EXPECT_FALSE(ReadAccountFile("123").has_value()) << "123 names another file than 00123";
}

TEST(AccountFileTest, ParsesAnyWhiteSpaceAndRefusesShortOrForeignText) {
  struct Case {
    const char* text;
    bool readable;
  } const cases[] = {
      {"1\n2\n3\n", true},     {"1 2 3", true},           {"1\r\n-2\r\n3\r\n", true},
      {"\t+1\n\n 2\t3", true}, {"1\n2\n", false},         {"", false},
      {"1 2 x", false},        {"1 2 2147483648", false}, {"-2147483648 0 0", true},
  };
  // The limits are those of int32_t: -2147483648 still fits, while 2147483648 is one too many and
  // fails the whole text.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseAccountFile(c.text).has_value(), c.readable) << c.text;
  }
  // Three different values, so that a swapped pair of fields would show.
  const auto spaced = ParseAccountFile("-4 5 6");
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(spaced->Balance, -4);
  EXPECT_EQ(spaced->AccNum, 5);
  EXPECT_EQ(spaced->Pass, 6);
}

}  // namespace
}  // namespace account
