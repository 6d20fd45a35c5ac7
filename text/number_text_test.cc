/*
 * Checks both conversions at zero, at ordinary values and at the 32-bit limits.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberTextTest, Int2StrWritesPlainDecimal) {
  EXPECT_EQ(int2Str(0), "0");
  EXPECT_EQ(int2Str(42), "42");
  EXPECT_EQ(int2Str(-5), "-5");
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  EXPECT_EQ(int2Str(-2147483647 - 1), "-2147483648");
}

TEST(NumberTextTest, DigitValueReadsLikeAtoiAndSaturates) {
  struct Case {
    const char* text;
    int32_t value;
  } const cases[] = {
      {"", 0},
      {"00123", 123},
      {"  -42x", -42},
      {"+7", 7},
      {"12a45", 12},
      {"abc", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"999999999999", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-99999999999", -2147483647 - 1},
  };
  // Printing the text tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(digitValue(c.text), c.value) << c.text;
}

}  // namespace
