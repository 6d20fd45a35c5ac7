/*
 * Checks the classic banner from both ends: the first test splits the written output into lines
 * and measures them, the second compares the text lines with literals or with what AdvertLines
 * returns.
 */
#include "classic/banner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ClassicBannerTest, EverySlotIsFramedThirtyNineWide) {
  for (int slot = 1; slot <= kBannerSlots; ++slot) {
    std::ostringstream out;
    classic::WriteClassicBanner(out, slot);
    const std::vector<std::string> lines = Lines(out.str());
    // The smallest banner is a top border, one text line and a bottom border; stopping here also
    // keeps front and back from being called on an empty vector.
    ASSERT_GE(lines.size(), 3u) << slot;
    EXPECT_EQ(lines.front(), std::string(39, '=')) << slot;
    EXPECT_EQ(lines.back(), std::string(35, '=') + "yAD=") << slot;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      if (slot == 14 && i == 2) continue;  // its empty line
      EXPECT_EQ(lines[i].size(), 39u) << slot << " line " << i;
    }
  }
}

TEST(ClassicBannerTest, SlotsTwoFourteenAndFifteenAreItsOwn) {
  const std::vector<std::string> slot2 = classic::ClassicAdvertLines(2);
  ASSERT_EQ(slot2.size(), 2u);
  EXPECT_NE(slot2[0].find("coupon"), std::string::npos);
  EXPECT_EQ(slot2[1], std::string(14, ' ') + "LET'S Go!" + std::string(16, ' '));
  EXPECT_EQ(classic::ClassicAdvertLines(14),
            (std::vector<std::string>{"       Your Advertisement here         ", ""}));
  EXPECT_EQ(classic::ClassicAdvertLines(15),
            (std::vector<std::string>{"      Apply a Loan in Zelb Bank        ",
                                      "      As low as 250% Monthly APR       "}));
  // These are samples of the slots that fall through to the shared text, both end slots included.
  for (int slot : {1, 3, 8, 13, 16}) {
    EXPECT_EQ(classic::ClassicAdvertLines(slot), AdvertLines(slot)) << slot;
  }
}

}  // namespace
