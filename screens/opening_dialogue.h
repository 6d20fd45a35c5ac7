// The account-opening dialogue of both editions: an account number of five
// digits, free and confirmed, then a password of five characters,
// confirmed, until the new account's file is created.
#ifndef ZELB_SCREENS_OPENING_DIALOGUE_H_
#define ZELB_SCREENS_OPENING_DIALOGUE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file.h"

// What an edition gives the dialogue.
struct OpeningDialogue {
  // Prints the prompt, takes one keypad entry and prints a line end.
  std::function<std::string(const char* prompt)> entry;
  const char* account_length_message;   // for an account number not of five digits
  const char* password_length_message;  // for a password not of five characters
  bool refuse_zero_account;             // "00000" is refused
  // Told of every refusal with the account number it concerns.
  std::function<void(int32_t account)> refused;
};

// Runs the dialogue, leaving the account number typed in |*acc| and the
// password in |*pwd|, and then |create| for the new account's file; an
// account that exists by then starts it again. False, after saying that the
// transaction could not be completed, when |create| failed.
bool OpenAccount(const OpeningDialogue& dialogue, std::string* acc, std::string* pwd,
                 const std::function<platform::CreateResult()>& create);

#endif  // ZELB_SCREENS_OPENING_DIALOGUE_H_
