#include "teller/ad_text.h"

#include <string_view>

namespace {

// One character of a line as the console takes it.
struct Character {
  size_t length;  // in bytes
  bool control;
};

unsigned char Byte(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

// The length of the well-formed UTF-8 sequence that starts |text| with a
// byte from 0x80 up, or 0 if none does: the ranges of the second byte rule
// out overlong forms (which a lax decoder would take as ESC or CSI),
// surrogates and code points past U+10FFFF.
size_t Utf8Length(std::string_view text) {
  const unsigned char lead = Byte(text, 0);
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || Byte(text, 1) < low || Byte(text, 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (Byte(text, i) < 0x80 || Byte(text, i) > 0xBF) return 0;
  }
  return length;
}

// The character that starts |text| (not empty).
Character FirstCharacter(std::string_view text, platform::ConsoleText console) {
  const unsigned char lead = Byte(text, 0);
  if (lead < 0x80 || console == platform::ConsoleText::kCodePage) {
    return {1, (lead < 0x20 && lead != '\t') || lead == 0x7F};
  }
  const size_t length = Utf8Length(text);
  // A byte of no sequence is one character; 0x80 to 0x9F then is a C1
  // control to a terminal that takes it as a code of its own.
  if (length == 0) return {1, lead <= 0x9F};
  // U+0080 to U+009F are C2 80 to C2 9F.
  return {length, lead == 0xC2 && Byte(text, 1) <= 0x9F};
}

}  // namespace

std::string WithoutControls(const std::string& line, platform::ConsoleText text) {
  std::string kept;
  for (std::string_view rest = line; !rest.empty();) {
    const Character character = FirstCharacter(rest, text);
    if (!character.control) kept.append(rest.substr(0, character.length));
    rest.remove_prefix(character.length);
  }
  return kept;
}

std::string FirstCharacters(const std::string& line, size_t count, platform::ConsoleText text) {
  size_t end = 0;
  for (size_t taken = 0; taken < count && end < line.size(); ++taken) {
    end += FirstCharacter(std::string_view(line).substr(end), text).length;
  }
  return line.substr(0, end);
}
