// Scripted sessions of the three classic programs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "classic/banner.h"
#include "classic/build_table.h"
#include "classic/cipher_store.h"
#include "classic/plain_store.h"
#include "testing/live_session.h"
#include "testing/session.h"
#include "testing/temp_dir.h"

namespace {

using classic::Build;
using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

// The order matches Row::expected below, which is indexed by the same number; a change here has to
// be made there too.
const Build* const kBuilds[] = {&classic::kFirst, &classic::kPlain, &classic::kClassic};

// The program waits for one key after this text, so inputs that go on past it carry a single
// character for it, such as the "k" in "101\nk50\n".
const char kPause[] = "Press any key to continue . . . \n";
const char kCustomerAd[] = "A CUSTOMER'S OWN ADVERTISEMENT\n";

// Every banner as "[banner]", every screen clear as "[clear]", and "[end]"
// where the output ends.
std::string Normalized(const std::string& out) {
  std::vector<std::string> banners;
  // Slots count from 1 to kBannerSlots inclusive. Each is rendered, so that whichever banner a
  // screen shows is replaced by the same mark.
  for (int slot = 1; slot <= kBannerSlots; ++slot) {
    std::ostringstream banner;
    classic::WriteClassicBanner(banner, slot);
    banners.push_back(banner.str());
  }
  // The final "[end]" lets a search text that closes with it match just the end of the output,
  // which shows that nothing was printed after it.
  return testing_support::ReplaceBlocks(out, banners, "[banner]") + "[end]";
}

// Runs |build| in the current folder and checks what every classic session
// holds: it ends by itself with status 0, and no file of the current
// edition's log or advertisement is written (a customer advertisement
// present is never shown).
std::string RunClassic(const Build& build, const std::string& input) {
  // Has to be in place before the run: the checks below compare the file with this text and look
  // for a part of it in the output.
  WriteFileText("zAd.ad", kCustomerAd);
  const testing_support::SessionResult result =
      testing_support::RunSession(testing_support::BinPath(build.program), input);
  EXPECT_EQ(result.status, 0) << build.program;
  EXPECT_FALSE(result.timed_out) << build.program;
  for (const char* file : {"log.html", "style.css", "outfile.txt"}) {
    EXPECT_FALSE(FileExists(file)) << build.program << " " << file;
  }
  EXPECT_EQ(ReadFileText("zAd.ad"), kCustomerAd) << build.program;
  EXPECT_EQ(result.out.find("CUSTOMER"), std::string::npos) << build.program;
  return Normalized(result.out);
}

// Puts an account in place in the build's store.
void PutAccount(const Build& build, const std::string& acc, int32_t acc_num, int32_t pass,
                int32_t balance) {
  // The members go account number, password, balance. |acc| just names the file, so it can differ
  // from |acc_num|: "01234" goes with 1234.
  const account::AccountNumbers numbers{acc_num, pass, balance};
  testing_support::WriteFileText(
      account::AccountFileName(acc),
      build.store == classic::Store::kPlain
          ? classic::FormatPlainFile(numbers)
          : classic::FormatCipherFile(classic::ScrambleAccount(numbers)));
}

// The account's numbers on file, read by the build's store with |pwd|.
account::AccountNumbers OnFile(const Build& build, const std::string& acc, const std::string& pwd) {
  // A plain file is read without a look at |pwd|, so tests that care about the password there
  // compare the returned Pass.
  if (build.store == classic::Store::kPlain) {
    const auto numbers = classic::ReadPlainFile(acc);
    EXPECT_TRUE(numbers) << acc;
    return numbers.value_or(account::AccountNumbers{});
  }
  const auto fields = classic::ReadCipherFile(acc);
  EXPECT_TRUE(fields) << acc;
  if (!fields) return {};
  EXPECT_TRUE(classic::PasswordMatches(*fields, pwd)) << acc;
  return classic::UnscrambleAccount(*fields, pwd);
}

std::string MenuLines(const Build& build) {
  std::string menu =
      "What do you need?\n(1) Open a Zelb Bank account\n(2) Deposit money\n"
      "(3) Withdraw Money\n(4) Check Account Balance\n(5) Advertise with us\n";
  if (build.seventh_menu_line) menu += std::string(build.seventh_menu_line) + "\n";
  return menu;
}

// Each point of the build table, run once against each program with the
// account 12345, password 11111 and balance 100 in place. A row's text is
// looked for in the transcript, or in |file| where one is named.
TEST(ClassicBuildTableTest, EachProgramHasItsBuildsPoints) {
  const std::string signed_in = "1\n3\n12345\n11111\n";
  const std::string kFirstWithdraw = "Please input your amount of withdraw: ";
  const std::string kWithdraw = "Please input the amount of your withdraw: ";
  const std::string kNsf = "\nNon-sufficient funds to complete withdraw\n";
  const struct Row {
    const char* point;
    // In the keypad row, "12a3456\b" is eight characters. Two programs show eight stars and find
    // no such account. teller-classic drops the "a", shows six stars and lets the backspace erase
    // the "6", which leaves 12345.
    std::string input;
    const char* file;
    std::string expected[3];  // teller-first, teller-plain, teller-classic
  } rows[] = {
      {"seventh main-menu line",
       "1\n",
       nullptr,
       {"(5) Advertise with us\n[end]", "(5) Advertise with us\n(6) Change language\n[end]",
        "(5) Advertise with us\n(6) Change language    Hol-choH\n[end]"}},
      {"main-menu choice 6",
       "1\n6\n",
       nullptr,
       {"(5) Advertise with us\nPlease try again!\n[banner]What do you need?",
        "(6) Change language\n[clear][banner]Welcome to ZelbBank",
        "Hol-choH\n[clear][banner]Welcome to ZelbBank"}},
      {"withdrawal prompt",
       signed_in,
       nullptr,
       {"*****\n" + kFirstWithdraw + "[end]", "*****\n" + kWithdraw + "[end]",
        "*****\n" + kWithdraw + "[end]"}},
      {"withdrawal refused for want of funds",
       signed_in + "101\nk",
       nullptr,
       {kFirstWithdraw + "\nDo you have that much money?\n" + kPause + kFirstWithdraw + "[end]",
        kWithdraw + kNsf + kPause + kWithdraw + "[end]",
        kWithdraw + kNsf + kPause + kWithdraw + "[end]"}},
      {"account number of the wrong length",
       "1\n1\n1234\n",
       nullptr,
       {"****\nThe account number has to be 5 digit\nPlease choose",
        "****\nThe account number must be 5 digits\nPlease choose",
        "****\nThe account number must be 5 digits\nPlease choose"}},
      {"password of the wrong length",
       "1\n1\n54321\n54321\n123456\n",
       nullptr,
       {"******\nThe password has to be 5 digit\nPlease input your password: [end]",
        "******\nThe password must be 5 digit\nPlease input your password: [end]",
        "******\nThe password must be 5 digit\nPlease input your password: [end]"}},
      {"withdrawal receipt, lines 3 and 4",
       signed_in + "40\ny\n",
       "recipt.txt",
       {"Language: English\nAccount Number: 12345\nService: Withdraw\nAmount: 40\n",
        "Language: English\nService: Withdraw\nAccount Number: 12345\nAmount: 40\n",
        "Language: English\nService: Withdraw\nAccount Number: 12345\nAmount: 40\n"}},
      {"date and time shown on the console",
       signed_in + "40\ny\n",
       nullptr,
       {"Print Recipt? (Y/N)\n[clear][banner]", "Print Recipt? (Y/N)\n[clear][banner]",
        "Print Recipt? (Y/N)\nToday's date: "}},
      {"keypad entry at sign-in",
       "1\n3\n12a3456\b\n11111\n",
       nullptr,
       {"number: ********\nPlease input your password: *****\nWrong Account Number",
        "number: ********\nPlease input your password: *****\nWrong Account Number",
        "number: ******\b \b\nPlease input your password: *****\n" + kWithdraw}},
  };
  for (const Row& row : rows) {
    for (int b = 0; b < 3; ++b) {
      // A new folder and account for each run keep the starting balance at 100, so a withdrawal in
      // one row or program cannot change what the next sees.
      TempDir dir;
      PutAccount(*kBuilds[b], "12345", 12345, 11111, 100);
      const std::string transcript = RunClassic(*kBuilds[b], row.input);
      const std::string text = row.file ? ReadFileText(row.file) : transcript;
      EXPECT_NE(text.find(row.expected[b]), std::string::npos)
          << row.point << " in " << kBuilds[b]->program << ":\n"
          << text;
    }
  }
}

TEST(ClassicSessionTest, LanguageScreen) {
  const std::string welcome =
      "[clear][banner]Welcome to ZelbBank - The first bank on Zelb.\nQapla'! DAH Zelb DaH\n"
      "Please Select your language:\nbel wIv Hol-lIj \n(1) English\n(2) tlhIngan Hol\n";
  for (const Build* build : kBuilds) {
    TempDir dir;
    const std::string menu = "\n[clear][banner]" + MenuLines(*build);
    EXPECT_EQ(RunClassic(*build, "2\n"), welcome + "\n" + kPause + "[end]") << build->program;
    // "+1" here and "01" further down both pass as choice 1, so the reply is compared as a number
    // and not as text.
    EXPECT_EQ(RunClassic(*build, "x\n0\n3\n+1\n"),
              welcome +
                  "Wrong Selection. Please do again:Wrong Selection. Please do again:"
                  "Wrong Selection. Please do again:" +
                  menu + "[end]")
        << build->program;
    EXPECT_EQ(RunClassic(*build, "01\n"), welcome + menu + "[end]") << build->program;
    // 4 and 5 do nothing; 7 and the rest are wrong choices; nothing ends the menu.
    const std::string again = "[banner]" + MenuLines(*build);
    // The seven replies after "1" give two plain repeats of the menu, for 4 and 5, and five that
    // follow "Please try again!". 99999999999 is beyond 32 bits and counts as a wrong choice just
    // like "abc".
    EXPECT_EQ(RunClassic(*build, "1\n4\n5\n7\n0\nabc\n99999999999\n-1\n"),
              welcome + menu + again + again + "Please try again!\n" + again +
                  "Please try again!\n" + again + "Please try again!\n" + again +
                  "Please try again!\n" + again + "Please try again!\n" + again + "[end]")
        << build->program;
  }
}

TEST(ClassicSessionTest, OpeningWritesANewFileWithBalanceZero) {
  for (const Build* build : kBuilds) {
    TempDir dir;
    // The deposit of 75 also tests the first balance: 75 on file means the account began at 0. The
    // last "n" turns the receipt down.
    const std::string out =
        RunClassic(*build, "1\n1\n12345\n12345\n54321\n54321\n2\n12345\n54321\n75\nn\n");
    EXPECT_NE(
        out.find("Please choose input your desired account number (xxxxx): *****\n"
                 "Please comfirm: *****\nPlease input your password: *****\n"
                 "Please comfirm: *****\n[clear][clear]Account created successful! Thank You\n"),
        std::string::npos)
        << build->program << out;
    EXPECT_NE(out.find("\nDeposit Successful\nPrint Recipt? (Y/N)\n[clear]"), std::string::npos)
        << build->program;
    const account::AccountNumbers numbers = OnFile(*build, "12345", "54321");
    EXPECT_EQ(numbers.AccNum, 12345);
    EXPECT_EQ(numbers.Pass, 54321);
    EXPECT_EQ(numbers.Balance, 75);
  }
  TempDir dir;
  // Compares exact bytes, which OnFile would hide: the plain file has balance, account number and
  // password in that order.
  RunClassic(classic::kPlain, "1\n1\n12345\n12345\n54321\n54321\n");
  EXPECT_EQ(ReadFileText("12345.zb"), "0\n12345\n54321\n");
  RunClassic(classic::kClassic, "1\n1\n11111\n11111\n54321\n54321\n");
  EXPECT_EQ(ReadFileText("11111.zb"),
            classic::FormatCipherFile(classic::ScrambleAccount({11111, 54321, 0})));
}

TEST(ClassicSessionTest, OpeningRefusals) {
  for (const Build* build : kBuilds) {
    TempDir dir;
    PutAccount(*build, "12345", 12345, 11111, 100);
    const std::string before = ReadFileText("12345.zb");
    // Existing account (twice), mismatched confirmation, letters, then
    // "00000" and a password confirmed with extra leading zeros.
    const std::string out =
        RunClassic(*build, "1\n1\n12345\n12a45\n12345\n22222\n22223\n00000\n0\n00022\n0000022\n");
    const std::string length = std::string(build->account_length_message) + "\n";
    const std::string exists = "The account alerady exist, please input a new number\n";
    EXPECT_NE(out.find("*****\n" + exists), std::string::npos) << build->program;
    // The stars before this message are left out because their number differs: teller-classic
    // drops the "a" and shows four, the others show five.
    EXPECT_NE(out.find("\n" + length), std::string::npos) << build->program;
    EXPECT_NE(out.find("Please comfirm: *****\nPlease try again!\n"), std::string::npos)
        << build->program;
    EXPECT_EQ(ReadFileText("12345.zb"), before) << build->program;
    EXPECT_FALSE(FileExists("22222.zb")) << build->program;
    EXPECT_NE(out.find("Account created successful!"), std::string::npos) << build->program;
    // The password's text is "22", since the store keeps the number and not the zeros typed; the
    // file of teller-classic opens under that text alone.
    const account::AccountNumbers zero = OnFile(*build, "00000", "22");
    EXPECT_EQ(zero.AccNum, 0) << build->program;
    EXPECT_EQ(zero.Pass, 22) << build->program;
    EXPECT_EQ(zero.Balance, 0) << build->program;
  }
}

TEST(ClassicSessionTest, AccountOpenedMeanwhileIsNeverReplaced) {
  for (const Build* build : kBuilds) {
    TempDir dir;
    testing_support::LiveSession program(testing_support::BinPath(build->program),
                                         testing_support::LiveSession::Console::kPipe);
    program.Send("1\n1\n22222\r22222\r");
    // Once this prompt is out, the program has accepted 22222 as a free number. Without the wait,
    // the file could appear before that first check, and the refusal would then say nothing about
    // a number taken later.
    ASSERT_TRUE(program.WaitFor("Please input your password: ")) << build->program;
    // Another program opens the same number while this one asks for the password.
    WriteFileText("22222.zb", "7\n8\n9\n");
    // The password is complete now, so the refusal comes from creating the file, and the program
    // asks for a new number instead of ending.
    program.Send("33333\r33333\r");
    ASSERT_TRUE(
        program.WaitFor("*****\nThe account alerady exist, please input a new number\n"
                        "Please choose input your desired account number (xxxxx): "))
        << build->program;
    program.CloseInput();
    EXPECT_EQ(program.Wait(), 0) << build->program;
    EXPECT_EQ(ReadFileText("22222.zb"), "7\n8\n9\n") << build->program;
  }
}

// Two classic front ends in one folder, both signed in to one account: each
// deposit and withdrawal is made on the balance on file, so that neither
// loses the other's.
TEST(ClassicSessionTest, TwoFrontEndsOnOneAccountLoseNoUpdate) {
  // If the second session used the balance it saw at sign-in, it would store 100 + 1 = 101 or 100
  // - 1 = 99. Working on the balance on file gives 100 + 10 + 1 = 111 and 100 - 10 - 1 = 89.
  const struct {
    const char* choice;
    bool deposit;
    int32_t after;  // 100 changed by 10, then by 1
  } services[] = {{"2", true, 111}, {"3", false, 89}};
  for (const Build* build : kBuilds) {
    for (const auto& service : services) {
      SCOPED_TRACE(std::string(build->program) + (service.deposit ? " deposit" : " withdrawal"));
      TempDir dir;
      PutAccount(*build, "12345", 12345, 54321, 100);
      const std::string prompt =
          service.deposit ? "Please input your amount of deposit: " : build->withdraw_prompt;
      const std::string done = service.deposit ? "Deposit Successful" : "Withdraw Successful";
      testing_support::LiveSession first(testing_support::BinPath(build->program),
                                         testing_support::LiveSession::Console::kPipe);
      testing_support::LiveSession second(testing_support::BinPath(build->program),
                                          testing_support::LiveSession::Console::kPipe);
      // Both have to stand at the amount prompt before either goes on, so that both signed in
      // while the balance was 100.
      for (testing_support::LiveSession* session : {&first, &second}) {
        session->Send(std::string("1\n") + service.choice + "\n12345\n54321\n");
        ASSERT_TRUE(session->WaitFor(prompt));
      }
      // The first change is finished before the second is sent, so the outcome does not hang on
      // timing. What is tested is a balance gone stale, not two writes at the same moment.
      first.Send("10\nn\n");
      ASSERT_TRUE(first.WaitFor(done));
      second.Send("1\nn\n");
      ASSERT_TRUE(second.WaitFor(done));
      for (testing_support::LiveSession* session : {&first, &second}) {
        session->CloseInput();
        EXPECT_EQ(session->Wait(), 0);
      }
      EXPECT_EQ(OnFile(*build, "12345", "54321").Balance, service.after);
    }
  }
}

TEST(ClassicSessionTest, SignInFailuresAskAgain) {
  for (const Build* build : kBuilds) {
    TempDir dir;
    PutAccount(*build, "12345", 12345, 11111, 100);
    // The replies go in pairs: an account with no file, a wrong password, two empty lines, then
    // the right pair. The password is asked even when the account does not exist, and a refusal
    // leads back to the account number and not to the menu.
    const std::string out =
        RunClassic(*build, "1\n2\n54321\n11111\n12345\n11112\n\n\n12345\n11111\n");
    EXPECT_NE(out.find("[banner]Please input your Account number: *****\n"
                       "Please input your password: *****\n"
                       "Wrong Account Number, Please try again!\n"
                       "Please input your Account number: *****\n"
                       "Please input your password: *****\n"
                       "Wrong Password! Try again!\n"
                       "Please input your Account number: \n"
                       "Please input your password: \n"
                       "Wrong Account Number, Please try again!\n"
                       "Please input your Account number: *****\n"
                       "Please input your password: *****\n"
                       "Please input your amount of deposit: [end]"),
              std::string::npos)
        << build->program << out;
  }
}

// A plain file copied under another account's name signs in with its own
// password and keeps its own account number; a file of the current edition
// is refused by its password.
TEST(ClassicSessionTest, PlainFileUnderAnotherName) {
  const account::AccountNumbers numbers{12345, 54321, 100};
  const account::AccountNumbers current = account::Encrypt(numbers);
  for (const Build* build : {&classic::kFirst, &classic::kPlain}) {
    TempDir dir;
    // The file is named for 11111 but holds account number 12346. The deposit has to keep 12346 in
    // the file and print it on the receipt, so the typed number finds the file but does not
    // replace the one inside.
    WriteFileText("11111.zb", "100\n12346\n54321\n");
    RunClassic(*build, "1\n2\n11111\n54321\n5\ny\n");
    EXPECT_EQ(ReadFileText("11111.zb"), "105\n12346\n54321\n") << build->program;
    EXPECT_NE(ReadFileText("recipt.txt").find("Account Number: 12346\n"), std::string::npos)
        << build->program;

    // The numbers in this file are the ones typed, 12345 and 54321, but in another format, so the
    // sign-in ends at a password refusal and not at a missing account.
    WriteFileText("12345.zb", account::FormatAccountFile(current));
    const std::string out = RunClassic(*build, "1\n2\n12345\n54321\n");
    EXPECT_NE(out.find("*****\nWrong Password! Try again!\n"), std::string::npos)
        << build->program << out;
  }
}

// teller-classic reads a damaged file line by line: a balance line that is
// no number counts 0, a damaged password line refuses every password.
TEST(ClassicSessionTest, DamagedCipherFile) {
  // The password matters here. Line reading refuses bytes from 0x09 to 0x0D, and "123" produces
  // none in these fields. With the password 1, the padding of 12345 would become 0x0C, and the
  // file would be refused as a whole instead of read with one bad line.
  const classic::ScrambledFields fields = classic::ScrambleAccount({12345, 123, 500});
  TempDir dir;
  WriteFileText("12345.zb", "hello world\n" + fields.AccNum_Enc + "\n" + fields.Pass_Enc + "\n");
  // The damaged line counts 0, so 0 + 5 = 5 is stored, and saving replaces the damaged line with a
  // proper field.
  RunClassic(classic::kClassic, "1\n2\n12345\n123\n5\nn\n");
  EXPECT_EQ(OnFile(classic::kClassic, "12345", "123").Balance, 5);

  WriteFileText("12345.zb", fields.Balance_Enc + "\n" + fields.AccNum_Enc + "\nhello world\n");
  const std::string out = RunClassic(classic::kClassic, "1\n2\n12345\n123\n");
  EXPECT_NE(out.find("***\nWrong Password! Try again!\n"), std::string::npos) << out;
}

TEST(ClassicSessionTest, PasswordChosenWithLeadingZeros) {
  // Both entries of the password are typed with zeros, but what the account stores is the number
  // 123.
  const std::string open = "1\n1\n12345\n12345\n00123\n00123\n";
  const std::string deposit = "Please input your amount of deposit: [end]";
  const std::string wrong = "Wrong Password! Try again!\n";
  for (const Build* build : {&classic::kFirst, &classic::kPlain}) {
    // The values are compared: with or without the zeros, and with more.
    TempDir dir;
    for (const char* typed : {"00123", "123", "0000123"}) {
      // The first round opens the account. The later two start with just the language choice,
      // since opening 12345 again would be refused and shift the meaning of the remaining replies.
      const std::string out =
          RunClassic(*build, (FileExists("12345.zb") ? "1\n" : open) + "2\n12345\n" + typed + "\n");
      EXPECT_EQ(out.find(wrong), std::string::npos) << build->program << " " << typed;
      EXPECT_NE(out.find("*\n" + deposit), std::string::npos) << build->program << " " << typed;
    }
  }
  // The file is keyed with "123": the five-digit form is refused.
  TempDir dir;
  const std::string out = RunClassic(classic::kClassic, open + "2\n12345\n00123\n12345\n123\n");
  EXPECT_NE(out.find("*****\n" + wrong +
                     "Please input your Account number: *****\n"
                     "Please input your password: ***\n" +
                     deposit),
            std::string::npos)
      << out;
}

TEST(ClassicSessionTest, DepositAmounts) {
  const std::string refused = "\nDo you have that much money?\n";
  const std::string prompt = "Please input your amount of deposit: ";
  // The new balance must fit in 32 bits: 2147483000 + 1000 is refused, while 2147483000 + 647 =
  // 2147483647 just fits, as does -2147483000 - 648 = -2147483648 at the other end. A negative
  // amount is taken and may bring the balance below zero, 100 - 150 = -50.
  const struct {
    int32_t balance;
    std::string amounts;
    // An unreadable reply brings back the prompt with no message; a refused amount brings the
    // message first.
    std::string answers;  // what follows the first prompt
    // The last case writes -2147483647 - 1 because 2147483648, without its sign, does not fit in
    // an int.
    int32_t after;
  } cases[] = {
      {100, "1000000\n1000001\n", refused + prompt + "\nDeposit", 1000101},
      {100, "999999\n", "\nDeposit", 1000099},
      {100, "-150\n", "\nDeposit", -50},
      {100, "0\n", "\nDeposit", 100},
      // Unreadable replies, beyond 32 bits included, ask again.
      {100, "abc\n99999999999\n5\n", prompt + prompt + "\nDeposit", 105},
      {2147483000, "1000\n647\n", refused + prompt + "\nDeposit", 2147483647},
      {-2147483000, "-1000\n-648\n", refused + prompt + "\nDeposit", -2147483647 - 1},
  };
  for (const Build* build : kBuilds) {
    for (const auto& c : cases) {
      TempDir dir;
      PutAccount(*build, "12345", 12345, 11111, c.balance);
      const std::string out = RunClassic(*build, "1\n2\n12345\n11111\n" + c.amounts + "n\n");
      EXPECT_NE(out.find(prompt + c.answers), std::string::npos)
          << build->program << " " << c.amounts << out;
      EXPECT_EQ(OnFile(*build, "12345", "11111").Balance, c.after)
          << build->program << " " << c.amounts;
    }
  }
}

TEST(ClassicSessionTest, WithdrawalAmounts) {
  for (const Build* build : kBuilds) {
    const std::string prompt = build->withdraw_prompt;
    // After a refusal the program waits for a key, so each refused amount in the table is followed
    // by "k". The refusal of a deposit has no such pause.
    const std::string refused = std::string(build->withdraw_refusal) + "\n" + kPause + prompt;
    // A withdrawal is refused when the balance after it would be negative or leave 32 bits. From
    // -5, taking -4 gives -1 and is refused, while taking -5 gives 0 and passes. From 0, taking
    // -2147483648 would give 2147483648, one too many; -2147483647 gives 2147483647.
    const struct {
      int32_t balance;
      std::string amounts;
      std::string answers;
      int32_t after;
    } cases[] = {
        {100, "100\n", "\nWithdraw", 0},
        {100, "101\nk50\n", refused + "\nWithdraw", 50},
        {100, "-20\n", "\nWithdraw", 120},
        {-5, "-4\nk-5\n", refused + "\nWithdraw", 0},
        {100, "x\n30\n", prompt + "\nWithdraw", 70},
        // The result would leave 32 bits.
        {0, "-2147483648\nk-2147483647\n", refused + "\nWithdraw", 2147483647},
    };
    for (const auto& c : cases) {
      TempDir dir;
      PutAccount(*build, "12345", 12345, 11111, c.balance);
      const std::string out = RunClassic(*build, "1\n3\n12345\n11111\n" + c.amounts + "n\n");
      EXPECT_NE(out.find(prompt + c.answers), std::string::npos)
          << build->program << " " << c.amounts << out;
      EXPECT_EQ(OnFile(*build, "12345", "11111").Balance, c.after)
          << build->program << " " << c.amounts;
    }
  }
}

// |text| with every digit as "#", to compare texts that hold a date and time.
std::string DigitsMasked(std::string text) {
  // Masking keeps lengths and punctuation, so two masked texts match only when their layouts
  // agree, the number of digits included.
  for (char& c : text) {
    if (c >= '0' && c <= '9') c = '#';
  }
  return text;
}

TEST(ClassicSessionTest, Receipts) {
  const std::string rule = "=======================================\n";
  // The account is typed as "01234" but printed as the number 1234. A deposit receipt has these
  // lines in the same order in the three programs, unlike the withdrawal receipt.
  const std::string head =
      rule + "Language: English\nService: Deposit\nAccount Number: 1234\nAmount: 250\n";
  for (const Build* build : kBuilds) {
    TempDir dir;
    PutAccount(*build, "01234", 1234, 11111, 100);
    RunClassic(*build, "1\n2\n01234\n11111\n250\ny\n");
    const std::string receipt = ReadFileText("recipt.txt");
    // Compared unmasked first, because masking would let a wrong account number or amount pass.
    EXPECT_EQ(receipt.substr(0, head.size()), head) << build->program;
    EXPECT_EQ(DigitsMasked(receipt), DigitsMasked(head + "Date: 01/01/01\nTime: 00:00:00\n" + rule))
        << build->program;
  }
  TempDir dir;
  // teller-classic alone shows the date and time on the console as well, so the last check runs
  // just that program.
  PutAccount(classic::kClassic, "12345", 12345, 11111, 100);
  const std::string out = RunClassic(classic::kClassic, "1\n3\n12345\n11111\n1\ny\n");
  EXPECT_NE(DigitsMasked(out).find("Print Recipt? (Y/N)\nToday's date: ##/##/##\n"
                                   "Time: ##:##:##\n[clear]"),
            std::string::npos)
      << out;
}

}  // namespace
