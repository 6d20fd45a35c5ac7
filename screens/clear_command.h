// The clear-screen command of the menus and services of both editions: Cls
// points to the text in use, Clear.
#ifndef ZELB_SCREENS_CLEAR_COMMAND_H_
#define ZELB_SCREENS_CLEAR_COMMAND_H_

extern char Clear[4];
extern char ClearL[6];
extern char* Cls;

#endif  // ZELB_SCREENS_CLEAR_COMMAND_H_
