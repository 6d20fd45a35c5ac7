// The one reader of signed decimal numbers: typed replies, digit texts and
// account files all scan their numbers here.
#ifndef ZELB_TEXT_DECIMAL_H_
#define ZELB_TEXT_DECIMAL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text {

// What a number beyond the signed 32-bit range gives.
enum class Overflow {
  kSaturate,  // the nearer limit of the range
  kFail,      // no number
};

// Scans the signed decimal number at |*pos| of |text|: white space skipped,
// an optional sign, the digits up to the first other character. On success
// |*value| holds it and |*pos| is just after its last digit. False, with
// |*pos| and |*value| unchanged, when no digit follows, or with
// Overflow::kFail when the number leaves 32 bits.
bool ScanDecimal(std::string_view text, size_t* pos, Overflow overflow, int32_t* value);

}  // namespace text

#endif  // ZELB_TEXT_DECIMAL_H_
