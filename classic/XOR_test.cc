#include "classic/XOR.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XorTest, RepeatsTheKeyFromItsFirstByte) {
  const std::string value("\x01\x02\x03\x04\x05", 5);
  EXPECT_EQ(XOR(value, "\x10\x20"), std::string("\x11\x22\x13\x24\x15", 5));
  // A key longer than the value uses only its first bytes.
  EXPECT_EQ(XOR("ab", "\x01\x01\x7f"), "`c");
}

TEST(XorTest, KeepsNulBytesAndLength) {
  const std::string value("A\0B", 3);
  const std::string result = XOR(value, "A");
  EXPECT_EQ(result, std::string("\0A\x03", 3));
  EXPECT_EQ(XOR(result, "A"), value);
}

TEST(XorTest, TwiceWithOneKeyGivesTheValueBack) {
  const std::string value = "MTIzNDU=";
  for (const std::string key : {"1", "12345", "00000", "-2147483648"}) {
    const std::string once = XOR(value, key);
    EXPECT_NE(once, value) << key;
    EXPECT_EQ(XOR(once, key), value) << key;
  }
}

TEST(XorTest, EmptyKeyOrValue) {
  EXPECT_EQ(XOR("MTIz", ""), "MTIz");
  EXPECT_EQ(XOR("", "123"), "");
}

TEST(XorTest, CountersAreSixteenBits) {
  // A value of 65537 bytes has the length 1 for the 16-bit counter.
  const std::string value(65537, 'a');
  const std::string result = XOR(value, "\x01");
  EXPECT_EQ(result[0], 'a' ^ 1);
  EXPECT_EQ(result.substr(1), value.substr(1));
}

}  // namespace
