// Typing an account number or a password, key by key, in the two ways the
// classic builds know.
#ifndef ZELB_CLASSIC_KEY_ENTRY_H_
#define ZELB_CLASSIC_KEY_ENTRY_H_

#include <string>

#include "classic/build_table.h"

namespace classic {

// Reads keys into |text| (extended, never cleared) until Enter.
// kEveryKey: every other key is appended as it is, Backspace and the codes
// of special keys included, and echoed as "*". kDigitsOnly: the masked
// keypad (digits echoed as "*", Backspace erases, other keys ignored).
// The end of input ends the program.
void ReadEntry(std::string& text, KeyEntry kind);

}  // namespace classic

#endif  // ZELB_CLASSIC_KEY_ENTRY_H_
