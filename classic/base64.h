// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks) over
// byte strings that may hold any byte, NUL included.
#ifndef ZELB_CLASSIC_BASE64_H_
#define ZELB_CLASSIC_BASE64_H_

#include <cstdint>
#include <string>

// The 64 characters of the standard alphabet in their standard order.
extern const std::string base64_chars;

// The padded Base64 text of the |in_len| bytes at |bytes_to_encode|; an
// empty text for no bytes.
std::string base64_encode(const unsigned char* bytes_to_encode, uint32_t in_len);

// The bytes that |encoded_string| encodes. Decoding stops, without a
// report, at the end of the text, at the first "=" or at the first byte
// that is not of the alphabet. A last group of n < 4 characters gives n - 1
// bytes, its leftover bits dropped. Never fails: text that is not Base64
// gives a shorter result or an empty one.
std::string base64_decode(const std::string& encoded_string);

// True for A-Z, a-z, 0-9, "+" and "/"; false for every other byte.
bool is_base64(unsigned char c);

#endif  // ZELB_CLASSIC_BASE64_H_
