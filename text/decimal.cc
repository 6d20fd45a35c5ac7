/*
 * Scans in one pass on a local position and writes the results only at the end, which leaves the
 * caller's values untouched on failure.
 */
#include "text/decimal.h"

#include <cctype>
#include <limits>

namespace text {

bool ScanDecimal(std::string_view text, size_t* pos, Overflow overflow, int32_t* value) {
  size_t i = *pos;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits = i;
  // Stops growing once past the magnitude of the 32-bit minimum, so that
  // any longer number stays out of range.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // The magnitude stays below about 2.2e10, far inside 64 bits, however many digits follow; the
    // loop still consumes them all.
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (i == digits) return false;
  int64_t signed_value = negative ? -magnitude : magnitude;
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // Checked after the sign is applied: 2147483648 is out of range, but -2147483648 is the minimum
  // and passes.
  if (signed_value < kMin || signed_value > kMax) {
    if (overflow == Overflow::kFail) return false;
    signed_value = negative ? kMin : kMax;
  }
  *value = static_cast<int32_t>(signed_value);
  *pos = i;
  return true;
}

}  // namespace text
