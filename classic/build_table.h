// The three classic builds and the points in which they differ. One source
// tree is built three times; each program is compiled with
// ZELB_CLASSIC_BUILD set to 1 (teller-first), 2 (teller-plain) or 3
// (teller-classic), and the screens read every difference from kThisBuild.
#ifndef ZELB_CLASSIC_BUILD_TABLE_H_
#define ZELB_CLASSIC_BUILD_TABLE_H_

namespace classic {

enum class Store {
  kPlain,       // three decimal lines
  kTextCipher,  // Base64 and exclusive or under the password
};

enum class KeyEntry {
  kEveryKey,    // every key but Enter taken as typed, "*" echoed
  kDigitsOnly,  // the keypad: digits only, "*" echoed, Backspace erases
};

struct Build {
  const char* program;
  Store store;
  KeyEntry key_entry;
  const char* seventh_menu_line;  // nullptr: the menu has six lines
  bool change_language;           // choice 6 goes back to the language screen
  const char* withdraw_prompt;
  const char* withdraw_refusal;
  const char* account_length_message;
  const char* password_length_message;
  bool receipt_service_first;     // withdrawal receipt: service line before account line
  bool receipt_date_on_console;   // "Today's date: " and "Time: " shown when printing
  bool clear_through_cls;         // screens clear with the text Cls points to
};

inline constexpr Build kFirst = {
    "teller-first",
    Store::kPlain,
    KeyEntry::kEveryKey,
    nullptr,
    false,
    "Please input your amount of withdraw: ",
    "\nDo you have that much money?",
    "The account number has to be 5 digit",
    "The password has to be 5 digit",
    false,
    false,
    false,
};

inline constexpr Build kPlain = {
    "teller-plain",
    Store::kPlain,
    KeyEntry::kEveryKey,
    "(6) Change language",
    true,
    "Please input the amount of your withdraw: ",
    "\nNon-sufficient funds to complete withdraw",
    "The account number must be 5 digits",
    "The password must be 5 digit",
    true,
    false,
    false,
};

inline constexpr Build kClassic = {
    "teller-classic",
    Store::kTextCipher,
    KeyEntry::kDigitsOnly,
    "(6) Change language    Hol-choH",
    true,
    "Please input the amount of your withdraw: ",
    "\nNon-sufficient funds to complete withdraw",
    "The account number must be 5 digits",
    "The password must be 5 digit",
    true,
    true,
    true,
};

#ifdef ZELB_CLASSIC_BUILD
static_assert(ZELB_CLASSIC_BUILD >= 1 && ZELB_CLASSIC_BUILD <= 3,
              "ZELB_CLASSIC_BUILD is 1 (first), 2 (plain) or 3 (classic)");
inline constexpr const Build& kThisBuild =
    ZELB_CLASSIC_BUILD == 1 ? kFirst : ZELB_CLASSIC_BUILD == 2 ? kPlain : kClassic;
#endif

}  // namespace classic

#endif  // ZELB_CLASSIC_BUILD_TABLE_H_
