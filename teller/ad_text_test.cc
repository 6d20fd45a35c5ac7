/*
 * Checks both functions of the ad text by table: each row holds one typed line and what must come
 * out of it as UTF-8 and as a code page. The same bytes go through both readings, so a row shows
 * where the two part: C2 9B is one control in UTF-8 and two letters in a code page. Texts are
 * compared byte for byte, since many are not well-formed UTF-8.
 */
#include "teller/ad_text.h"

#include <gtest/gtest.h>

namespace {

// Every line under both rules: a code page takes every byte from 0x80 up as
// a letter, so only the C0 controls and DEL go there.
TEST(AdTextTest, ControlsAreLeftOut) {
  // A hex escape in a literal takes in every hex digit after it: "\x01x" ends at the x, but a
  // digit or a letter from a to f there would become part of the escape.
  struct Case {
    const char* name;
    std::string typed;
    std::string utf8;
    std::string code_page;
  } const cases[] = {
      {"C0 controls and DEL, TAB kept", "\x1b[2J\x01x\ty\x7f", "[2Jx\ty", "[2Jx\ty"},
      {"CSI as a code point", "x\xc2\x9b[2Jy", "x[2Jy", "x\xc2\x9b[2Jy"},
      {"first and last C1 controls", "\xc2\x80x\xc2\x9f", "x", "\xc2\x80x\xc2\x9f"},
      {"no-break space after the C1 range", "x\xc2\xa0y", "x\xc2\xa0y", "x\xc2\xa0y"},
      {"two, three and four bytes, continuations of 0x80 to 0x9F among them",
       "\xc3\xa9 \xc3\x9b \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xc3\xa9 \xc3\x9b \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xc3\xa9 \xc3\x9b \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"stray bytes", "\x9bx\x80\x9f\xa9\xff", "x\xa9\xff", "\x9bx\x80\x9f\xa9\xff"},
      {"a stray byte after a whole sequence", "\xc3\xa9\x9b", "\xc3\xa9", "\xc3\xa9\x9b"},
      {"sequences cut short", "\xe2\x82x\xf0\x9f\x98", "\xe2x\xf0", "\xe2\x82x\xf0\x9f\x98"},
      {"a lead byte before a C1 control", "\xc3\xc2\x9b", "\xc3", "\xc3\xc2\x9b"},
      {"overlong ESC and CSI", "\xc0\x9b\xc1\x9b\xe0\x82\x9b\xf0\x80\x82\x9b", "\xc0\xc1\xe0\xf0",
       "\xc0\x9b\xc1\x9b\xe0\x82\x9b\xf0\x80\x82\x9b"},
      {"surrogate and past U+10FFFF", "\xed\xa0\x80\xf4\x90\x80\x80", "\xed\xa0\xf4",
       "\xed\xa0\x80\xf4\x90\x80\x80"},
      {"highest valid three and four bytes", "\xed\x9f\xbf\xf4\x8f\xbf\xbf",
       "\xed\x9f\xbf\xf4\x8f\xbf\xbf", "\xed\x9f\xbf\xf4\x8f\xbf\xbf"},
  };
  for (const Case& c : cases) {
    // In "sequences cut short" the bytes 82, 9F and 98 go as strays from 0x80 to 0x9F, while the
    // lead bytes E2 and F0 stay.
    EXPECT_EQ(WithoutControls(c.typed, platform::ConsoleText::kUtf8), c.utf8) << c.name;
    EXPECT_EQ(WithoutControls(c.typed, platform::ConsoleText::kCodePage), c.code_page) << c.name;
  }
}

// A cut never splits a character as the console takes it.
TEST(AdTextTest, FirstCharactersCountWholeCharacters) {
  struct Case {
    std::string line;
    size_t count;
    std::string utf8;
    std::string code_page;
  } const cases[] = {
      {"abc", 2, "ab", "ab"},
      {"abc", 3, "abc", "abc"},
      {"ab", 5, "ab", "ab"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80x", 3, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2"},
      // A byte of no sequence is one character.
      {"\xff\xe2\x82x", 2, "\xff\xe2", "\xff\xe2"},
  };
  for (const Case& c : cases) {
    // Three characters of the fourth row are 2 + 3 + 4 = 9 bytes in UTF-8, but only its first
    // three bytes, C3 A9 E2, in a code page.
    EXPECT_EQ(FirstCharacters(c.line, c.count, platform::ConsoleText::kUtf8), c.utf8) << c.line;
    EXPECT_EQ(FirstCharacters(c.line, c.count, platform::ConsoleText::kCodePage), c.code_page)
        << c.line;
  }
}

}  // namespace
