/*
 * Repeats the whole sign-in after a refusal, account number included.
 */
#include "screens/sign_in_dialogue.h"

#include <iostream>

void SignIn(std::string* acc, std::string* pwd, const std::function<void(std::string&)>& entry,
            const std::function<bool()>& opens) {
  do {
    // An |entry| that appends, as readKeypad does, would otherwise add to the refused try.
    acc->clear();
    pwd->clear();
    std::cout << "Please input your Account number: ";
    entry(*acc);
    std::cout << "\n";
    std::cout << "Please input your password: ";
    entry(*pwd);
    std::cout << "\n";
  } while (!opens());
}
