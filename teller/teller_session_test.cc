/*
 * Runs teller on complete scripted inputs and compares all that it prints, once normalized, with a
 * transcript joined from the screens below. Each case also expects exit status 0 and nothing on
 * standard error, so input that runs out on the language screen, at the pause or in the menu
 * counts as a normal ending.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "screens/banner.h"
#include "testing/session_fixture.h"

namespace {

using testing_support::TempDir;

const char kWelcome[] =
    "[clear][banner]Welcome to ZelbBank - The first bank on Zelb.\n"
    "Please Select your language:\n"
    "(1) English\n";
const char kWrongChoice[] = "Please try again!\n";
const char kPause[] = "Press any key to continue . . . \n";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(TellerSessionTest, LanguageScreenAndMainMenu) {
  const std::string welcome = kWelcome;
  const std::string menu = std::string("\n[clear]") + kMainMenu;
  // In "9 7" the 9 is refused and the 7 on the same line still leaves the menu. The five refusals
  // of the invalid numbers are for 0, 8, -1, "abc def" (one for the whole line) and 99999999999;
  // +07 then counts as 7.
  struct Case {
    const char* name;
    std::string input;
    std::string transcript;
  } const cases[] = {
      {"wrong choice then hidden exit", "1\n9 7\n", welcome + menu + kWrongChoice + kMainMenu},
      {"2 pauses and ends", "2\nk", welcome + "\n" + kPause},
      {"2 at end of input", "2\n", welcome + "\n" + kPause},
      {"01 and words are wrong selections", "01\nx 2\n",
       welcome + "Wrong Selection. Please do again:Wrong Selection. Please do again:\n" + kPause},
      {"invalid menu numbers", "1\n0\n8\n-1\nabc def\n99999999999\n+07\n",
       welcome + menu + Repeat(std::string(kWrongChoice) + kMainMenu, 5)},
      {"6 goes back to the language screen", "1\n6\n1\n7\n", welcome + menu + welcome + menu},
      {"end of input on the language screen", "", welcome},
      {"end of input in the menu", "1\n", welcome + menu},
      {"end of input after a wrong selection", "3", welcome + "Wrong Selection. Please do again:"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const testing_support::SessionResult result = RunTeller(c.input);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(Normalized(result.out), c.transcript) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
  }
}

}  // namespace
