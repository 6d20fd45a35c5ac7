// The repeating exclusive or of the text-cipher account store.
#ifndef ZELB_CLASSIC_XOR_H_
#define ZELB_CLASSIC_XOR_H_

#include <string>

// |value| with byte i combined by exclusive or with byte i mod klen of
// |key|, where the lengths and positions are 16-bit counters: only the
// first (length mod 65536) bytes of |value| are combined. Applying it twice
// with one key gives |value| back; an empty key leaves |value| unchanged.
// Both are byte strings that may hold NUL.
std::string XOR(std::string value, std::string key);

#endif  // ZELB_CLASSIC_XOR_H_
