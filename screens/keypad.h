// The keypad: numbers typed key by key, digits only.
#ifndef ZELB_SCREENS_KEYPAD_H_
#define ZELB_SCREENS_KEYPAD_H_

#include <string>

enum class KeypadEcho {
  kMasked,  // each digit shows as "*": account numbers and passwords
  kOpen,    // each digit shows as itself: amounts
};

// Reads keys until Enter, appending each digit to |buffer| and echoing it.
// Backspace erases the last digit (and its echo, with "\b \b"); every other
// key is ignored. |buffer| is only extended and shortened, never cleared
// first; there is no length limit. Prints no prompt and no line end.
void readKeypad(std::string& buffer, KeypadEcho mode);

#endif  // ZELB_SCREENS_KEYPAD_H_
