// The main menu's lines that every edition shows.
#ifndef ZELB_SCREENS_MAIN_MENU_H_
#define ZELB_SCREENS_MAIN_MENU_H_

// "What do you need?" and the five services, each with its line end; an
// edition adds its line for the language screen, if any.
extern const char kMainMenuServices[];

#endif  // ZELB_SCREENS_MAIN_MENU_H_
