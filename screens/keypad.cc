/*
 * Edits a digit string and its echo on the screen in step.
 */
#include "screens/keypad.h"

#include <iostream>

#include "platform/console.h"

void readKeypad(std::string& buffer, KeypadEcho mode) {
  for (int key = platform::ReadKey(); key != platform::kEnter; key = platform::ReadKey()) {
    if (key == platform::kBackspace) {
      // With nothing typed there is no echo to erase, and "\b \b" would eat into the prompt.
      if (buffer.empty()) continue;
      buffer.pop_back();
      std::cout << "\b \b";
    } else if (key >= '0' && key <= '9') {
      buffer += static_cast<char>(key);
      std::cout << (mode == KeypadEcho::kMasked ? '*' : static_cast<char>(key));
    }
  }
}
