// The language screen of both editions, where the program starts and to
// which the main menu goes back.
#ifndef ZELB_SCREENS_LANGUAGE_SCREEN_H_
#define ZELB_SCREENS_LANGUAGE_SCREEN_H_

#include <cstdint>
#include <functional>

// What an edition gives the screen.
struct LanguageScreen {
  std::function<void()> top;        // clears the screen and shows the banner
  const char* lines;                // the welcome and the languages, shown under it
  std::function<int32_t()> choice;  // reads one reply: 1, 2, or 0 for any other
  std::function<void()> english;    // the main menu, until it goes back
};

// Shows the screen and reads choices: 1 prints a line end and runs
// |english|, then shows the screen again; 2 prints a line end, runs
// "PAUSE" and returns, for the program to end; any other is told "Wrong
// Selection. Please do again:" and read again.
void RunLanguageScreen(const LanguageScreen& screen);

#endif  // ZELB_SCREENS_LANGUAGE_SCREEN_H_
