/*
 * Checks the Base64 functions in both directions against fixed vectors, then by round trips, and
 * decoding alone on text that is cut short or broken off. Expected values are written out by hand
 * except in the round trips and the alphabet test, which compares is_base64 with base64_chars.
 */
#include "classic/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Encode(const std::string& bytes) {
  return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<uint32_t>(bytes.size()));
}

struct Vector {
  std::string bytes;
  std::string text;
};

// RFC 4648 section 10, and bytes that reach "+", "/" and NUL.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xfb\xff", "+/8="},
    {std::string("\0\0\0", 3), "AAAA"},
    {std::string("a\0b", 3), "YQBi"},
    {"-2147483648", "LTIxNDc0ODM2NDg="},
};

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(Encode(v.bytes), v.text) << v.text;
    EXPECT_EQ(base64_decode(v.text), v.bytes) << v.text;
  }
}

TEST(Base64Test, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (size_t length = 0; length <= all.size(); ++length) {
    // Takes the last |length| bytes, from none (position 256 is the end, which substr allows) to
    // all 256, so each remainder of the length by 3 occurs.
    const std::string bytes = all.substr(256 - length);
    ASSERT_EQ(base64_decode(Encode(bytes)), bytes) << length;
  }
}

TEST(Base64Test, DecodingStopsAtPaddingOrAForeignByte) {
  const Vector cases[] = {
      {"f", "Zg==Zm9v"},  // bytes after the padding never count
      {"foo", "Zm9v=Zm9v"},
      {"foo", "Zm9v!Zm9v"},  // a byte outside the alphabet
      {"foo", "Zm9v Zm9v"},
      {"foo", std::string("Zm9v\0Zm9v", 9)},
      {"foo", "Zm9v\xc3\xa9Zm9v"},
      {"", "=Zm9v"},
      {"", "-Zm9v"},  // the URL-safe alphabet is not this one
  };
  for (const Vector& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

TEST(Base64Test, IncompleteLastGroupGivesOneByteLessThanItsCharacters) {
  EXPECT_EQ(base64_decode("Z"), "");
  // "Z" is 25 and "m" is 38, in bits 011001 100110: the first eight, 01100110, are "f" and the
  // last four are dropped. "h" is 33, 100001, which differs only in those dropped bits, so "Zh"
  // gives "f" too.
  EXPECT_EQ(base64_decode("Zm"), "f");
  EXPECT_EQ(base64_decode("Zm9"), "fo");
  EXPECT_EQ(base64_decode("Zm9vZ"), "foo");
  // Leftover bits that do not fill a byte are dropped without a check.
  EXPECT_EQ(base64_decode("Zh"), "f");
}

TEST(Base64Test, AlphabetMembership) {
  int members = 0;
  for (int b = 0; b < 256; ++b) {
    const bool member = is_base64(static_cast<unsigned char>(b));
    EXPECT_EQ(member, base64_chars.find(static_cast<char>(b)) != std::string::npos) << b;
    // A bool adds 0 or 1, so this counts the accepted bytes.
    members += member;
  }
  EXPECT_EQ(members, 64);
  EXPECT_FALSE(is_base64('='));
}

}  // namespace
