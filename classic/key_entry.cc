/*
 * Appends typed keys to the caller's text, by a raw loop or the masked keypad as |kind| selects.
 */
#include "classic/key_entry.h"

#include <iostream>

#include "platform/console.h"
#include "platform/input.h"
#include "screens/keypad.h"

namespace classic {
namespace {

void ReadEveryKey(std::string& text) {
  for (int Buffer = platform::ReadKey(); Buffer != platform::kEnter; Buffer = platform::ReadKey()) {
    // A code beyond one char's range is narrowed here, not skipped.
    text += static_cast<char>(Buffer);
    std::cout << "*";
  }
}

}  // namespace

void ReadEntry(std::string& text, KeyEntry kind) {
  if (kind == KeyEntry::kEveryKey) {
    ReadEveryKey(text);
  } else {
    readKeypad(text, KeypadEcho::kMasked);
  }
}

}  // namespace classic
