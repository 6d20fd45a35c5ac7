// Texts that hold a secret (a password as typed, its stored forms).
#ifndef ZELB_TEXT_SECRET_TEXT_H_
#define ZELB_TEXT_SECRET_TEXT_H_

#include <string>

namespace text {

// Overwrites every byte that |secret| holds, its whole capacity, so that
// neither it nor a longer text it held before stays in memory, and leaves
// it empty.
void Wipe(std::string* secret);

}  // namespace text

#endif  // ZELB_TEXT_SECRET_TEXT_H_
