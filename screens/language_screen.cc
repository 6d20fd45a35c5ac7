/*
 * Alternates between the language choice and the main menu until 2 is chosen.
 */
#include "screens/language_screen.h"

#include <iostream>

#include "platform/command.h"

void RunLanguageScreen(const LanguageScreen& screen) {
  for (;;) {
    screen.top();
    std::cout << screen.lines;
    int32_t Choice = screen.choice();
    // A wrong reply stays in this loop, so the screen is not redrawn.
    while (Choice != 1 && Choice != 2) {
      std::cout << "Wrong Selection. Please do again:";
      Choice = screen.choice();
    }
    std::cout << "\n";
    if (Choice == 2) {
      platform::RunCommand("PAUSE");
      return;
    }
    screen.english();
  }
}
