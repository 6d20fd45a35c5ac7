/*
 * Converts between numbers and their decimal text, leaving the parsing rules to ScanDecimal.
 */
#include "text/number_text.h"

#include <cstddef>

#include "text/decimal.h"

std::string int2Str(int32_t number) { return std::to_string(number); }

int32_t digitValue(const std::string& text) {
  size_t pos = 0;
  int32_t value = 0;
  // The result is ignored: on failure value keeps its 0.
  text::ScanDecimal(text, &pos, text::Overflow::kSaturate, &value);
  return value;
}
