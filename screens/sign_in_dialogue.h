// The sign-in of both editions: an account number and a password, asked
// until they open an account.
#ifndef ZELB_SCREENS_SIGN_IN_DIALOGUE_H_
#define ZELB_SCREENS_SIGN_IN_DIALOGUE_H_

#include <functional>
#include <string>

// Empties |*acc| and |*pwd|, prompts for each and reads it with |entry|
// (the edition's keypad, which ends the program at the end of input),
// each followed by a line end; asks again until |opens| accepts them.
// |opens| tells the customer why it refused.
void SignIn(std::string* acc, std::string* pwd, const std::function<void(std::string&)>& entry,
            const std::function<bool()>& opens);

#endif  // ZELB_SCREENS_SIGN_IN_DIALOGUE_H_
