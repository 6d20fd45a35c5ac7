#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "teller/bank.h"
#include "testing/live_session.h"
#include "testing/session_fixture.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

const char kSignIn[] =
    "Please input your Account number: *****\n"
    "Please input your password: *****\n";
const char kPrice[] = "This will cost you $1000 (Y/N)\n";
const char kBought[] =
    "Please input your first line of ad (MAX=40):\n"
    "Please input your second line of ad (MAX=40):\n"
    "Thank you! Your ad will show up in a minute.\n"
    "Press any key to continue . . . \n"
    "[clear]";
const char kOldAd[] = "old\nad\nof\nfive\nlines\n";

// The lines "Buy now" and "at Zelb Bank" bought and written, centred.
const char kInput[] = "y\nBuy now\nat Zelb Bank\nk7\n";

std::string AdFile(const std::string& first, const std::string& second) {
  return "========================================\n" + first + "\n" + second + "\n" +
         "====================================yAd=\n";
}

std::string BoughtAd() {
  return AdFile(std::string(16, ' ') + "Buy now", std::string(14, ' ') + "at Zelb Bank");
}

TEST(AdPurchaseTest, Sessions) {
  const std::string signed_in = "12345 Open Account N/A Approved";
  struct Case {
    const char* name;
    int32_t balance;
    std::string input;   // after the sign-in
    std::string screen;  // after the price question
    int32_t balance_after;
    std::string ad_file;
    std::vector<std::string> events;
  } const cases[] = {
      {"too little money",
       999,
       "y\n7\n",
       "Sorry, You don't have enough money.\n",
       999,
       kOldAd,
       {signed_in, "12345 zAd with us N/A Rejected"}},
      {"bought with all of the balance",
       1000,
       kInput,
       kBought,
       0,
       BoughtAd(),
       {signed_in, "12345 zAd with us N/A Approved"}},
      {"declined", 5000, "n\n7\n", "Thank you! Come back here later\n", 5000, kOldAd, {signed_in}},
      {"the rest of the answer's line is not the first line",
       5000,
       "yes\nfirst\nsecond\nk7\n",
       kBought,
       4000,
       AdFile(std::string(17, ' ') + "first", std::string(17, ' ') + "second"),
       {signed_in, "12345 zAd with us N/A Approved"}},
      {"input ends while the lines are read",
       5000,
       "y\n",
       kBought,
       4000,
       AdFile(std::string(20, ' '), std::string(20, ' ')),
       {signed_in, "12345 zAd with us N/A Approved"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteAccount("12345", 54321, c.balance);
    WriteFileText("zAd.ad", kOldAd);
    const auto result = RunTeller("1\n5\n12345\r54321\r" + c.input);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(Normalized(result.out, {kOldAd}), kStartToMainMenu + std::string("[clear][banner]") +
                                                    kSignIn + kPrice + c.screen + kMainMenu)
        << c.name;
    EXPECT_EQ(BalanceOnFile("12345", 54321), c.balance_after) << c.name;
    EXPECT_EQ(ReadFileText("zAd.ad"), c.ad_file) << c.name;
    EXPECT_EQ(LoggedEvents(), c.events) << c.name;
  }
}

TEST(AdPurchaseTest, LinesAreCentredInForty) {
  struct Case {
    size_t first, second;          // lengths typed
    size_t first_pad, second_pad;  // spaces written before them
  } const cases[] = {{40, 39, 0, 0}, {38, 10, 1, 15}, {0, 50, 20, 0}};
  for (const Case& c : cases) {
    TempDir dir;
    WriteAccount("12345", 54321, 1000);
    const std::string first(c.first, 'a'), second(c.second, 'b');
    RunTeller("1\n5\n12345\r54321\ry\n" + first + "\n" + second + "\nk7\n");
    const std::string expected =
        AdFile(std::string(c.first_pad, ' ') + first, std::string(c.second_pad, ' ') + second);
    EXPECT_EQ(ReadFileText("zAd.ad"), expected) << c.first << " and " << c.second;
  }
}

// A line is cut to 1,000 characters as it is typed, however long it is, and
// the rest of it is no answer to the next question.
TEST(AdPurchaseTest, LinesAreCutToAThousandCharacters) {
  TempDir dir;
  WriteAccount("12345", 54321, 1000);
  const std::string euro = "\xe2\x82\xac";
  std::string euros;
  for (int i = 0; i < 1001; ++i) euros += euro;
  const auto result =
      RunTeller("1\n5\n12345\r54321\ry\n" + std::string(10 << 20, 'a') + "\n" + euros + "\nk7\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFileText("zAd.ad"),
            AdFile(std::string(1000, 'a'), euros.substr(0, 1000 * euro.size())));
  EXPECT_EQ(BalanceOnFile("12345", 54321), 0);
}

// The banner with the customer's ad (slot 14), as the next screen shows it.
std::string CustomerBanner() {
  // A seed whose first draw is slot 14.
  unsigned seed = 1;
  for (;; ++seed) {
    std::srand(seed);
    if (std::rand() % 16 + 1 == 14) break;
  }
  std::srand(seed);
  std::ostringstream screen;
  std::streambuf* saved = std::cout.rdbuf(screen.rdbuf());
  Bank().yAd();
  std::cout.rdbuf(saved);
  return screen.str();
}

TEST(AdPurchaseTest, BannerSlotFourteenShowsTheNewAd) {
  TempDir dir;
  WriteAccount("12345", 54321, 1000);
  RunTeller(std::string("1\n5\n12345\r54321\r") + kInput);
  EXPECT_EQ(CustomerBanner(), BoughtAd() + "\n");
}

// Typed into the lines, an escape sequence could clear every later
// customer's screen or fake a prompt on it: its ESC or CSI (a C1 control,
// C2 9B in UTF-8, or a stray byte 9B) and every other control but TAB are
// left out, the rest of the line stays as typed.
TEST(AdPurchaseTest, ControlsStayOutOfTheAd) {
  TempDir dir;
  WriteAccount("12345", 54321, 1000);
  RunTeller(
      "1\n5\n12345\r54321\ry\n"
      "\x1b[2J\xc2\x9bHBuy\tnow\x07\x7f\n"
      "\x1b]0;x\x1b\\at \x01Zelb \xc3\xa9\x9b"
      "Bank\n"
      "k7\n");
  const std::string first = "[2JHBuy\tnow";
  const std::string second =
      "]0;x\\at Zelb \xc3\xa9"
      "Bank";
  const std::string ad = AdFile(std::string(14, ' ') + first, std::string(10, ' ') + second);
  EXPECT_EQ(ReadFileText("zAd.ad"), ad);
  EXPECT_EQ(CustomerBanner(), ad + "\n");
}

// The account's file changes while teller asks whether to buy, as a settled
// deposit or another front end's withdrawal would change it.
TEST(AdPurchaseTest, ChargesTheBalanceOnFileAtTheMomentOfTheWrite) {
  struct Case {
    int32_t balance_meanwhile;
    int32_t balance_after;
    const char* event;
    bool bought;
  } const cases[] = {
      {1500, 500, "12345 zAd with us N/A Approved", true},
      {999, 999, "12345 zAd with us N/A Rejected", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteAccount("12345", 54321, 1000);
    testing_support::LiveSession teller(testing_support::BinPath("teller"),
                                        testing_support::LiveSession::Console::kPipe);
    teller.Send("1\n5\n12345\r54321\r");
    ASSERT_TRUE(teller.WaitFor(kPrice));
    WriteAccount("12345", 54321, c.balance_meanwhile);
    teller.Send("y\n");
    // The lines are asked on the balance of the sign-in; the charge on
    // file comes after them.
    ASSERT_TRUE(teller.WaitFor("(MAX=40):"));
    teller.Send(c.bought ? "first\nsecond\nk" : "first\nsecond\n");
    ASSERT_TRUE(teller.WaitFor("What do you need?"));
    teller.Send("7\n");
    EXPECT_EQ(teller.Wait(), 0);
    EXPECT_EQ(BalanceOnFile("12345", 54321), c.balance_after);
    EXPECT_EQ(FileExists("zAd.ad"), c.bought);
    EXPECT_EQ(LoggedEvents(),
              (std::vector<std::string>{"12345 Open Account N/A Approved", c.event}));
  }
}

}  // namespace
