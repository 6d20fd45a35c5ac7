/*
 * Asks yes/no questions on the console, counting every reply but Y as no.
 */
#include "screens/answer.h"

#include <iostream>

#include "platform/console.h"

bool ReadYes() {
  const char answer = platform::ReadAnswer();
  return answer == 'Y' || answer == 'y';
}

bool WantsReceipt() {
  std::cout << "Print Recipt? (Y/N)\n";
  return ReadYes();
}
