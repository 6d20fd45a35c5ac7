/*
 * Checks the plain store from both ends: the exact text it leaves on disk, and the numbers it
 * reads back. Files seeded by hand reach the reader without passing through the writer, so the two
 * cannot merely agree with each other. A test that touches files declares its TempDir before the
 * first relative file name.
 */
#include "classic/plain_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "testing/temp_dir.h"

namespace {

using account::AccountNumbers;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

// The balance comes last here but first in the file: Numbers(1234, 42, -250) is stored as
// "-250\n1234\n42\n".
AccountNumbers Numbers(int32_t acc_num, int32_t pass, int32_t balance) {
  AccountNumbers numbers;
  numbers.AccNum = acc_num;
  numbers.Pass = pass;
  numbers.Balance = balance;
  return numbers;
}

void ExpectSame(const AccountNumbers& a, const AccountNumbers& b) {
  EXPECT_EQ(a.AccNum, b.AccNum);
  EXPECT_EQ(a.Pass, b.Pass);
  EXPECT_EQ(a.Balance, b.Balance);
}

// A change that sets the numbers on file to |numbers|.
std::function<bool(AccountNumbers*)> Set(const AccountNumbers& numbers) {
  // Captured by value, so the function does not depend on how long the caller's |numbers| lives.
  return [numbers](AccountNumbers* on_file) {
    *on_file = numbers;
    return true;
  };
}

TEST(PlainStoreTest, WritesThreePlainDecimalLinesOwnerOnly) {
  TempDir dir;
  // The leading zero survives only in the file name; the number inside is 1234.
  ASSERT_EQ(classic::CreatePlainFile("01234", Numbers(1234, 42, 0)),
            platform::CreateResult::kCreated);
  EXPECT_EQ(ReadFileText("01234.zb"), "0\n1234\n42\n");
  struct stat info;
  ASSERT_EQ(stat("01234.zb", &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_EQ(classic::UpdatePlainFile("01234", Set(Numbers(1234, 42, -250))),
            account::UpdateResult::kWritten);
  EXPECT_EQ(ReadFileText("01234.zb"), "-250\n1234\n42\n");
  const auto read = classic::ReadPlainFile("01234");
  ASSERT_TRUE(read);
  ExpectSame(*read, Numbers(1234, 42, -250));
  // An update replaces an account's file; it never makes one.
  EXPECT_EQ(classic::UpdatePlainFile("99999", Set(Numbers(99999, 1, 1))),
            account::UpdateResult::kNoAccount);
  EXPECT_FALSE(testing_support::FileExists("99999.zb"));
}

TEST(PlainStoreTest, ExtremesRoundTrip) {
  TempDir dir;
  const AccountNumbers extremes =
      Numbers(0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
  // An update must parse the old file first. One line with spaces is enough for that, and the
  // write turns it into three lines.
  WriteFileText("00000.zb", "0 0 0");
  ASSERT_EQ(classic::UpdatePlainFile("00000", Set(extremes)), account::UpdateResult::kWritten);
  EXPECT_EQ(ReadFileText("00000.zb"), "-2147483648\n0\n2147483647\n");
  const auto read = classic::ReadPlainFile("00000");
  ASSERT_TRUE(read);
  ExpectSame(*read, extremes);
}

TEST(PlainStoreTest, OpeningNeverReplacesAnExistingFile) {
  TempDir dir;
  WriteFileText("12345.zb", "7\n12345\n1\n");
  // Password and balance differ from those on file, so an overwrite would show in the text
  // compared below.
  EXPECT_EQ(classic::CreatePlainFile("12345", Numbers(12345, 2, 0)),
            platform::CreateResult::kExists);
  EXPECT_EQ(ReadFileText("12345.zb"), "7\n12345\n1\n");
}

TEST(PlainStoreTest, RefusesWhatIsNotThreeNumbers) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"two numbers", "100\n12345\n"},
      {"empty", ""},
      {"a word where a number is due", "100\nabc\n54321\n"},
      {"beyond 32 bits", "2147483648\n12345\n54321\n"},
  };
  // The last case is one above the int32_t maximum of 2147483647, so it must be refused, not
  // wrapped or clamped.
  for (const auto& c : cases) {
    EXPECT_FALSE(classic::ParsePlainFile(c.text)) << c.name;
  }
  // White space of any kind separates the numbers, as in the current file.
  const auto spaced = classic::ParsePlainFile("100 12345\r\n\t54321");
  // The last number has no line end after it; the end of the text closes it.
  ASSERT_TRUE(spaced);
  ExpectSame(*spaced, Numbers(12345, 54321, 100));
}

// The second line is the file's account number, whatever the file's name:
// a copied or edited file, or one of the current edition, reads as its
// three numbers.
TEST(PlainStoreTest, ReadsTheThreeNumbersUnderAnyName) {
  TempDir dir;
  WriteFileText("12345.zb", "100\n12346\n54321\n");
  const auto copied = classic::ReadPlainFile("12345");
  ASSERT_TRUE(copied);
  ExpectSame(*copied, Numbers(12346, 54321, 100));
  // The expected values are the fields Encrypt returned, not 12345, 54321 and 100: the plain
  // reader does not undo the encryption.
  const account::AccountNumbers current = account::Encrypt(Numbers(12345, 54321, 100));
  const auto read = classic::ParsePlainFile(account::FormatAccountFile(current));
  ASSERT_TRUE(read);
  ExpectSame(*read, Numbers(current.AccNum, current.Pass, current.Balance));
}

TEST(PlainStoreTest, AnAccountTextWithOtherThanDigitsNamesNoFile) {
  TempDir dir;
  // Consistent with the value 1234 of its name: only the name is wrong.
  WriteFileText("1234\b5.zb", "0\n1234\n1\n");
  // The Backspace fails the digit check before a read is tried, although a file of that name
  // exists.
  EXPECT_FALSE(classic::ReadPlainFile("1234\b5"));
  EXPECT_FALSE(classic::ReadPlainFile("12345"));  // missing
  EXPECT_TRUE(classic::IsDigitText(""));
  EXPECT_FALSE(classic::IsDigitText("1234a"));
  EXPECT_FALSE(classic::IsDigitText(" 1234"));
}

}  // namespace
