/*
 * Holds two writable command texts, each array exactly fitting its terminating null.
 */
#include "screens/clear_command.h"

char Clear[4] = "cls";
char ClearL[6] = "clear";
char* Cls = Clear;
