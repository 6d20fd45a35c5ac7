/*
 * Checks that scrambled account fields have exact bytes, survive the trip through a file, and read
 * as 0 or refuse the password when damaged. ExpectedField() and ExpectedFile() work out the bytes
 * without the store's encoder, so an error shared by ScrambleAccount and UnscrambleAccount still
 * shows. The tests scramble, format and parse strings in memory, except the last. That one
 * creates, reads, tries to create again and updates a file in a temporary folder, and its later
 * steps rest on the file left by the earlier ones.
 */
#include "classic/cipher_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "account/account_file.h"
#include "classic/XOR.h"
#include "classic/plain_store.h"
#include "testing/temp_dir.h"

namespace {

using account::AccountNumbers;
using classic::ScrambledFields;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The arguments go account number, password, balance, while the file holds balance, account
// number, password. Three int32_t values in a wrong order still compile, so callers have to keep
// to this order.
AccountNumbers Numbers(int32_t acc_num, int32_t pass, int32_t balance) {
  AccountNumbers numbers;
  numbers.AccNum = acc_num;
  numbers.Pass = pass;
  numbers.Balance = balance;
  return numbers;
}

// The expected field, computed apart from the store's own helpers: the
// decimal text, its padded Base64 taken bit by bit, combined with the key
// repeated from its first byte.
std::string ExpectedField(int32_t number, const std::string& key) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(number));
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  unsigned bits = 0;
  int bit_count = 0;
  for (const char* c = text; *c; ++c) {
    // Bits already taken stay above the low |bit_count| ones and are masked off by 0x3F. For "0",
    // 0x30, the first six bits are 001100 = 12, "M"; the two left over are filled up to 000000,
    // "A", which with the padding gives "MA==".
    bits = (bits << 8) | static_cast<unsigned char>(*c);
    bit_count += 8;
    while (bit_count >= 6) {
      bit_count -= 6;
      encoded += kAlphabet[(bits >> bit_count) & 0x3F];
    }
  }
  if (bit_count > 0) encoded += kAlphabet[(bits << (6 - bit_count)) & 0x3F];
  while (encoded.size() % 4 != 0) encoded += '=';
  // A field starts again at the key's first byte. The remainder needs a key that is not empty,
  // which std::to_string gives for any number.
  for (size_t i = 0; i < encoded.size(); ++i) encoded[i] ^= key[i % key.size()];
  return encoded;
}

std::string ExpectedFile(const AccountNumbers& n) {
  const std::string key = std::to_string(n.Pass);
  return ExpectedField(n.Balance, key) + "\n" + ExpectedField(n.AccNum, key) + "\n" +
         ExpectedField(n.Pass, key) + "\n";
}

void ExpectSame(const AccountNumbers& a, const AccountNumbers& b) {
  EXPECT_EQ(a.AccNum, b.AccNum);
  EXPECT_EQ(a.Pass, b.Pass);
  EXPECT_EQ(a.Balance, b.Balance);
}

TEST(CipherStoreTest, FileBytesAreBase64OfTheDecimalTextUnderThePasswordText) {
  // Key "1": "0" -> "MA==" -> 0x7C 0x70 0x0C 0x0C; "1" -> "MQ==" -> 0x7C 0x60 0x0C 0x0C.
  EXPECT_EQ(classic::FormatCipherFile(classic::ScrambleAccount(Numbers(0, 1, 0))),
            "|p\x0c\x0c\n|p\x0c\x0c\n|`\x0c\x0c\n");
  // Texts of 1, 5, 7 and 11 characters give fields of 4, 8, 12 and 16 bytes, and keys of 1, 3 and
  // 5 characters run against them.
  const AccountNumbers cases[] = {
      Numbers(12345, 54321, 0), Numbers(12345, 54321, -1), Numbers(1, 99999, 1000000),
      Numbers(0, 0, kMin),      Numbers(99999, 7, kMax),   Numbers(123, 123, -2500),
  };
  for (const AccountNumbers& n : cases) {
    EXPECT_EQ(classic::FormatCipherFile(classic::ScrambleAccount(n)), ExpectedFile(n))
        << n.Pass << " " << n.Balance;
  }
}

TEST(CipherStoreTest, SignInUnscramblesWhatWasSaved) {
  for (int32_t balance : {0, -1, -2500, 1000000, kMin, kMax}) {
    const ScrambledFields fields = classic::ScrambleAccount(Numbers(12345, 54321, balance));
    ASSERT_TRUE(classic::PasswordMatches(fields, "54321"));
    ExpectSame(classic::UnscrambleAccount(fields, "54321"), Numbers(12345, 54321, balance));
  }
}

TEST(CipherStoreTest, PasswordChosenWithLeadingZerosSignsInOnlyWithoutThem) {
  // An account opened with "00123": the number is 123 and the key its text "123".
  const ScrambledFields fields = classic::ScrambleAccount(Numbers(11111, 123, 50));
  EXPECT_TRUE(classic::PasswordMatches(fields, "123"));
  ExpectSame(classic::UnscrambleAccount(fields, "123"), Numbers(11111, 123, 50));
  // The stored field of "123" has 4 bytes, while "00123", "0123" and "1230" scramble to 8 and ""
  // to none, so their length alone differs. "124" has the right length and differs in its bytes.
  for (const char* wrong : {"00123", "0123", "124", "", "1230"}) {
    EXPECT_FALSE(classic::PasswordMatches(fields, wrong)) << wrong;
  }
  // The all-zero password keys with "0".
  EXPECT_TRUE(classic::PasswordMatches(classic::ScrambleAccount(Numbers(1, 0, 0)), "0"));
  EXPECT_FALSE(classic::PasswordMatches(classic::ScrambleAccount(Numbers(1, 0, 0)), "00000"));
}

TEST(CipherStoreTest, EmptyPasswordIsAlwaysRefused) {
  EXPECT_EQ(classic::ScramblePassword(""), "");
  for (int32_t pass : {0, 1, 12345, 99999}) {
    EXPECT_FALSE(classic::PasswordMatches(classic::ScrambleAccount(Numbers(1, pass, 0)), ""));
  }
}

TEST(CipherStoreTest, SameNumbersSameBytesOtherPasswordOtherFields) {
  const AccountNumbers numbers = Numbers(12345, 11111, 300);
  EXPECT_EQ(classic::FormatCipherFile(classic::ScrambleAccount(numbers)),
            classic::FormatCipherFile(classic::ScrambleAccount(numbers)));
  const ScrambledFields a = classic::ScrambleAccount(numbers);
  // No random part goes into a field, so the numbers and the key decide it. Keys "11111" and
  // "22222" differ at every position, which changes every byte of the balance and account number
  // fields.
  const ScrambledFields b = classic::ScrambleAccount(Numbers(12345, 22222, 300));
  EXPECT_NE(a.Balance_Enc, b.Balance_Enc);
  EXPECT_NE(a.AccNum_Enc, b.AccNum_Enc);
  EXPECT_NE(a.Pass_Enc, b.Pass_Enc);
}

TEST(CipherStoreTest, DamagedFieldGivesZero) {
  EXPECT_EQ(classic::UnscrambleNumber("", "123"), 0);
  // Four NULs combined with "123" become "1231". That is valid Base64, but for the bytes 0xD7 0x6D
  // 0xF5, which do not begin with a digit, so the value is 0.
  EXPECT_EQ(classic::UnscrambleNumber(std::string("\0\0\0\0", 4), "123"), 0);
  const std::string letters = "YWJj";  // the Base64 of "abc"
  EXPECT_EQ(classic::UnscrambleNumber(XOR(letters, "123"), "123"), 0);
}

// Every file this store writes reads back as its three fields, byte for
// byte: every password from 0 to 99999 (the keys of all five-digit
// passwords and shorter), others up to the 32-bit extremes, and numbers of
// every decimal length.
TEST(CipherStoreTest, ReaderGivesBackTheFieldsOfEveryFileWritten) {
  const std::vector<int32_t> numbers = {
      0,         1,         -1,         9,          10,          -10,      99,
      100,       -99,       1000,       -999,       12345,       99999,    -12345,
      100000,    999999,    1000000,    -1000000,   9999999,     12345678, -9999999,
      123456789, -12345678, 1000000000, -123456789, kMax,        kMin,     kMax - 1,
      kMin + 1,  54321,     31337,      24680,      -1000000000, 77777,    2222,
  };
  std::vector<int32_t> passwords;
  for (int32_t p = 0; p <= 99999; ++p) passwords.push_back(p);
  for (int32_t p : {100000, 2147483, kMax, -1, -99999, kMin}) passwords.push_back(p);

  long with_line_feed = 0, with_other_control = 0, with_nul = 0;
  for (int32_t pass : passwords) {
    for (size_t i = 0; i < numbers.size(); ++i) {
      // The account number is taken |pass| places further on than the balance, modulo the 35
      // entries, so the pairs change from one password to the next. The cast makes a negative
      // password a large positive offset, which keeps the index in range.
      const AccountNumbers n =
          Numbers(numbers[(i + static_cast<uint32_t>(pass)) % numbers.size()], pass, numbers[i]);
      const ScrambledFields written = classic::ScrambleAccount(n);
      const std::string file = classic::FormatCipherFile(written);
      const auto read = classic::ParseCipherFile(file);
      ASSERT_TRUE(read) << "pass " << pass << " balance " << n.Balance;
      ASSERT_EQ(read->Balance_Enc, written.Balance_Enc) << pass << " " << n.Balance;
      ASSERT_EQ(read->AccNum_Enc, written.AccNum_Enc) << pass << " " << n.AccNum;
      ASSERT_EQ(read->Pass_Enc, written.Pass_Enc) << pass;
      for (const std::string* field : {&written.Balance_Enc, &written.AccNum_Enc}) {
        // Each sum counts fields, not bytes. The padding "=" is 0x3D: key digit "7" makes it a
        // line feed, "4" a tab, "1" 0x0C and "0" a CR. A Base64 digit equal to its key digit
        // becomes NUL, which needs its own find because the C string given to find_first_of ends
        // at a NUL.
        with_line_feed += field->find('\n') != std::string::npos;
        with_other_control += field->find_first_of("\t\v\f\r") != std::string::npos;
        with_nul += field->find('\0') != std::string::npos;
      }
    }
  }
  // The fields met the bytes that make line reading fail, many times over.
  EXPECT_GT(with_line_feed, 100000);
  EXPECT_GT(with_other_control, 100000);
  EXPECT_GT(with_nul, 100000);
}

TEST(CipherStoreTest, FileWithoutControlBytesReadsLineByLine) {
  // These lines have 4, 12 and 16 bytes from 0x40 to 0x7F, so the framed reading takes them before
  // line reading is tried; both give the same three strings.
  const std::string lines[] = {"abcd", "ABCDEFGHIJKL", "@@@@~~~~xxxxyyyy"};
  for (const char* line_end : {"\n", "\r\n"}) {
    const auto read =
        classic::ParseCipherFile(lines[0] + line_end + lines[1] + line_end + lines[2] + line_end);
    ASSERT_TRUE(read) << line_end;
    EXPECT_EQ(read->Balance_Enc, lines[0]);
    EXPECT_EQ(read->AccNum_Enc, lines[1]);
    EXPECT_EQ(read->Pass_Enc, lines[2]);
  }
  // A field ending in CR before a CR LF line end keeps its CR.
  const auto cr = classic::ParseCipherFile("abc\r\r\nabcd\nabcd\n");
  // The framed reading alone accepts this: "abc\r" has 4 bytes and CR LF follows. Line reading
  // would strip one CR and refuse the line for the other.
  ASSERT_TRUE(cr);
  EXPECT_EQ(cr->Balance_Enc, "abc\r");
}

TEST(CipherStoreTest, RefusesWhatIsNeitherThreeFieldsNorThreeLines) {
  const std::string field = classic::ScrambleNumber(100, "12345");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"two fields", field + "\n" + field + "\n"},
      {"no last line end", field + "\n" + field + "\n" + field},
      {"bytes after the third field", field + "\n" + field + "\n" + field + "\nx"},
      {"a tab in a line of five bytes", "ab\tde\nabcd\nabcd\n"},
      {"a CR inside a line", "abcd\nab\rcdef\nabcd\n"},
  };
  // Both readings have to fail. In the case with a CR inside a line, the framed reading takes
  // "ab\rcdef\nabcd" as one field of 12 bytes and then finds no third; line reading stops at the
  // CR.
  for (const auto& c : cases) EXPECT_FALSE(classic::ParseCipherFile(c.bytes)) << c.name;
}

// Damaged files and files of other stores hold no line-end byte in their
// lines: each line is a field as it is.
TEST(CipherStoreTest, OtherThreeLineFilesReadLineByLine) {
  const std::string current =
      account::FormatAccountFile(account::Encrypt(Numbers(12345, 54321, 1000)));
  // The cases written out here fail the framed reading: a first line is not 4, 8, 12 or 16 bytes
  // long, or, as with the space in "hello world" and the digits of "1000", holds bytes no field
  // can have. The explicit length 16 keeps what follows the NUL.
  const std::string cases[] = {
      "abcde\nabcd\nabcd\n",
      "\nabcd\nabcd\n",
      std::string(20, 'a') + "\nabcd\nabcd\n",
      "hello world\r\nabcd\r\nabcd\r\n",
      std::string("ab\0\xe9\x7f\nabcd\nabcd\n", 16),
      classic::FormatPlainFile(Numbers(12345, 54321, 1000)),
      "1000\n1234\n1234\n",
      current,
  };
  for (const std::string& bytes : cases) {
    std::string lines[3];
    std::istringstream in(bytes);
    for (std::string& line : lines) {
      std::getline(in, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    const auto read = classic::ParseCipherFile(bytes);
    ASSERT_TRUE(read) << bytes;
    EXPECT_EQ(read->Balance_Enc, lines[0]);
    EXPECT_EQ(read->AccNum_Enc, lines[1]);
    EXPECT_EQ(read->Pass_Enc, lines[2]);
  }
  // A damaged number reads 0; a damaged password field matches no password.
  // Key "123" gives these fields no byte from 0x09 to 0x0D.
  const classic::ScrambledFields fields = classic::ScrambleAccount(Numbers(12345, 123, 500));
  // The key starts anew in each field, so damage to the balance stays there and the account number
  // still unscrambles to 12345.
  const auto damaged =
      classic::ParseCipherFile("hello world\n" + fields.AccNum_Enc + "\n" + fields.Pass_Enc + "\n");
  ASSERT_TRUE(damaged);
  ASSERT_TRUE(classic::PasswordMatches(*damaged, "123"));
  EXPECT_EQ(classic::UnscrambleAccount(*damaged, "123").Balance, 0);
  EXPECT_EQ(classic::UnscrambleAccount(*damaged, "123").AccNum, 12345);
  const auto no_pass =
      classic::ParseCipherFile(fields.Balance_Enc + "\n" + fields.AccNum_Enc + "\nhello world\n");
  ASSERT_TRUE(no_pass);
  EXPECT_FALSE(classic::PasswordMatches(*no_pass, "123"));
}

TEST(CipherStoreTest, OtherStoresRefuseItsFiles) {
  for (int32_t pass : {0, 1, 12345, 99999}) {
    const std::string file =
        classic::FormatCipherFile(classic::ScrambleAccount(Numbers(12345, pass, 0)));
    EXPECT_FALSE(classic::ParsePlainFile(file)) << pass;
    EXPECT_FALSE(account::ParseAccountFile(file)) << pass;
  }
}

TEST(CipherStoreTest, FilesAreWrittenWholeOwnerOnlyAndNeverOpenedOverAnother) {
  TempDir dir;
  // Key "7" turns every padding "=" into a line feed.
  const ScrambledFields fields = classic::ScrambleAccount(Numbers(12345, 7, -5));
  // Makes sure that a line feed inside a field is covered: "=" 0x3D combined with "7" 0x37 is
  // 0x0A, and the password "7" encodes to "Nw==", so its field ends in two of them.
  ASSERT_NE(fields.Pass_Enc.find('\n'), std::string::npos);
  ASSERT_EQ(classic::CreateCipherFile("12345", fields), platform::CreateResult::kCreated);
  EXPECT_EQ(ReadFileText("12345.zb"), ExpectedFile(Numbers(12345, 7, -5)));
  struct stat info;
  ASSERT_EQ(stat("12345.zb", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const auto read = classic::ReadCipherFile("12345");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Pass_Enc, fields.Pass_Enc);
  EXPECT_EQ(read->Balance_Enc, fields.Balance_Enc);

  EXPECT_EQ(classic::CreateCipherFile("12345", classic::ScrambleAccount(Numbers(12345, 8, 0))),
            platform::CreateResult::kExists);
  EXPECT_EQ(ReadFileText("12345.zb"), ExpectedFile(Numbers(12345, 7, -5)));

  // The callback ignores the fields on file and sets new ones; its true is what has them written,
  // with balance 9 in place of -5.
  ASSERT_EQ(classic::UpdateCipherFile("12345",
                                      [](classic::ScrambledFields* fields) {
                                        *fields = classic::ScrambleAccount(Numbers(12345, 7, 9));
                                        return true;
                                      }),
            account::UpdateResult::kWritten);
  EXPECT_EQ(ReadFileText("12345.zb"), ExpectedFile(Numbers(12345, 7, 9)));
  EXPECT_FALSE(classic::ReadCipherFile("54321"));
  WriteFileText("54321.zb", "");
  EXPECT_FALSE(classic::ReadCipherFile("54321"));
}

}  // namespace
