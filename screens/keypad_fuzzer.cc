// Fuzz target: one keypad entry over any keys.
//
// The first byte picks the echo mode and how many digits the buffer holds
// before the entry; the rest are the keys, followed by endless Enters so
// that the end of the keys never ends the process. After the entry the
// buffer holds only digits, namely the earlier ones and the digit keys up
// to the first Enter (CR or LF) with every Backspace (BS or DEL) taking the
// last one off; and the echo, played on a screen that already shows the
// earlier digits, leaves the echo of the buffer on it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/console.h"
#include "screens/keypad.h"
#include "testing/script_source.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string ExpectedBuffer(std::string buffer, const uint8_t* keys, size_t size) {
  for (size_t i = 0; i < size && keys[i] != '\r' && keys[i] != '\n'; ++i) {
    if (keys[i] == 8 || keys[i] == 127) {
      if (!buffer.empty()) buffer.pop_back();
    } else if (keys[i] >= '0' && keys[i] <= '9') {
      buffer += static_cast<char>(keys[i]);
    }
  }
  return buffer;
}

std::string EchoOf(const std::string& digits, KeypadEcho mode) {
  return mode == KeypadEcho::kMasked ? std::string(digits.size(), '*') : digits;
}

// Plays |echo| on a line that shows |screen|: "\b \b" blanks the last
// character; anything else but a digit or "*" is a fault.
std::string Play(std::string screen, const std::string& echo) {
  for (size_t i = 0; i < echo.size(); ++i) {
    if (echo.compare(i, 3, "\b \b") == 0) {
      Require(!screen.empty());
      screen.pop_back();
      i += 2;
      continue;
    }
    Require(echo[i] == '*' || (echo[i] >= '0' && echo[i] <= '9'));
    screen += echo[i];
  }
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const KeypadEcho mode = (data[0] & 1) != 0 ? KeypadEcho::kMasked : KeypadEcho::kOpen;
  const std::string before(data[0] >> 5, '7');
  const uint8_t* keys = data + 1;
  const size_t key_count = size - 1;

  // Odd-sized pieces, so that the reads cut the keys at many places; Enter
  // once the keys are used up.
  platform::SetInputForTesting(std::make_unique<testing_support::ScriptSource>(
      std::string(reinterpret_cast<const char*>(keys), key_count), 7, [] {}));
  std::ostringstream echo;
  std::streambuf* saved = std::cout.rdbuf(echo.rdbuf());
  std::string buffer = before;
  readKeypad(buffer, mode);
  std::cout.rdbuf(saved);

  Require(buffer == ExpectedBuffer(before, keys, key_count));
  Require(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c >= '0' && c <= '9'; }));
  Require(Play(EchoOf(before, mode), echo.str()) == EchoOf(buffer, mode));
  return 0;
}
