/*
 * Converts 32-bit numbers to decimal text and back; reading skips leading space, takes one sign
 * and stops at the first non-digit.
 */
#include "account/number_text.h"

#include <cctype>
#include <cstddef>
#include <limits>

std::string int2Str(int32_t number) { return std::to_string(number); }

int32_t digitValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate as a negative number: its range holds the 32-bit minimum.
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 - (text[i] - '0');
    // Clamping after each digit keeps the 64-bit product from overflowing, however long the text:
    // "99999999999" stays at -2147483648 and ends as 2147483647.
    if (value < kMin) value = kMin;
  }
  if (!negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}
