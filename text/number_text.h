// Numbers as the programs type, store and show them.
#ifndef ZELB_TEXT_NUMBER_TEXT_H_
#define ZELB_TEXT_NUMBER_TEXT_H_

#include <cstdint>
#include <string>

// The decimal text of |number|: "-" before a negative value, no leading
// zeros, "0" for zero.
std::string int2Str(int32_t number);

// The value of a digit text, read as the C library's atoi does (leading
// white space skipped, an optional sign, the digits up to the first other
// character; 0 when there are none), but saturating at the limits of a
// signed 32-bit integer instead of wrapping, so that a long entry never
// equals a short one.
int32_t digitValue(const std::string& text);

#endif  // ZELB_TEXT_NUMBER_TEXT_H_
