/*
 * Defines the shared menu text; the header's extern gives the const array external linkage.
 */
#include "screens/main_menu.h"

const char kMainMenuServices[] =
    "What do you need?\n"
    "(1) Open a Zelb Bank account\n"
    "(2) Deposit money\n"
    "(3) Withdraw Money\n"
    "(4) Check Account Balance\n"
    "(5) Advertise with us\n";
