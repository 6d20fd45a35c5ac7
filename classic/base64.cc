/*
 * Converts between bytes and Base64 by filling a small array until a group is complete, converting
 * it, and starting again. Encoding collects three bytes for SplitGroup, decoding collects four
 * 6-bit values for JoinGroup. In both directions the counter i says how full the current group is,
 * and its value after the loop decides how a last, partial group is finished.
 */
#include "classic/base64.h"

#include <cstddef>

const std::string base64_chars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz"
    "0123456789+/";

namespace {

// Three bytes as four 6-bit values, high bits first.
void SplitGroup(const unsigned char (&char_array_3)[3], unsigned char (&char_array_4)[4]) {
  char_array_4[0] = (char_array_3[0] & 0xfc) >> 2;
  char_array_4[1] = ((char_array_3[0] & 0x03) << 4) | ((char_array_3[1] & 0xf0) >> 4);
  char_array_4[2] = ((char_array_3[1] & 0x0f) << 2) | ((char_array_3[2] & 0xc0) >> 6);
  char_array_4[3] = char_array_3[2] & 0x3f;
}

// Four 6-bit values as three bytes, high bits first.
void JoinGroup(const unsigned char (&char_array_4)[4], unsigned char (&char_array_3)[3]) {
  char_array_3[0] = (char_array_4[0] << 2) | ((char_array_4[1] & 0x30) >> 4);
  char_array_3[1] = ((char_array_4[1] & 0x0f) << 4) | ((char_array_4[2] & 0x3c) >> 2);
  char_array_3[2] = ((char_array_4[2] & 0x03) << 6) | char_array_4[3];
}

}  // namespace

bool is_base64(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

std::string base64_encode(const unsigned char* bytes_to_encode, uint32_t in_len) {
  std::string ret;
  unsigned char char_array_3[3] = {0, 0, 0};
  unsigned char char_array_4[4];
  int i = 0;
  while (in_len--) {
    char_array_3[i++] = *bytes_to_encode++;
    if (i < 3) continue;
    SplitGroup(char_array_3, char_array_4);
    for (unsigned char value : char_array_4) ret += base64_chars[value];
    i = 0;
  }
  if (i == 0) return ret;
  // The array may still hold bytes of the group before, so the unused places are cleared. For "f"
  // (0x66), i is 1: the values 25 and 32 give "Zg", and two "=" follow.
  for (int j = i; j < 3; ++j) char_array_3[j] = 0;
  SplitGroup(char_array_3, char_array_4);
  for (int j = 0; j <= i; ++j) ret += base64_chars[char_array_4[j]];
  for (int j = i; j < 3; ++j) ret += '=';
  return ret;
}

std::string base64_decode(const std::string& encoded_string) {
  std::string ret;
  unsigned char char_array_4[4] = {0, 0, 0, 0};
  unsigned char char_array_3[3];
  size_t in_len = encoded_string.size();
  size_t in_ = 0;
  int i = 0;
  while (in_len-- && encoded_string[in_] != '=' &&
         is_base64(static_cast<unsigned char>(encoded_string[in_]))) {
    // is_base64 has already passed this character, so find cannot return npos and the index is 0
    // to 63.
    char_array_4[i++] = static_cast<unsigned char>(base64_chars.find(encoded_string[in_++]));
    if (i < 4) continue;
    JoinGroup(char_array_4, char_array_3);
    ret.append(reinterpret_cast<const char*>(char_array_3), 3);
    i = 0;
  }
  if (i == 0) return ret;
  for (int j = i; j < 4; ++j) char_array_4[j] = 0;
  JoinGroup(char_array_4, char_array_3);
  // One leftover character carries only 6 bits and gives no byte; two give one and three give two.
  ret.append(reinterpret_cast<const char*>(char_array_3), i - 1);
  return ret;
}
