// The three classic builds and the points in which they differ. One source
// tree is built three times; each program is compiled with
// ZELB_CLASSIC_BUILD set to 1 (teller-first), 2 (teller-plain) or 3
// (teller-classic), and the programs read every difference from kThisBuild,
// the account store included.
#ifndef ZELB_CLASSIC_BUILD_TABLE_H_
#define ZELB_CLASSIC_BUILD_TABLE_H_

#include <cstdint>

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
  int32_t refused_deposit;        // a deposit of exactly this amount is refused as too much
  const char* withdraw_prompt;
  const char* withdraw_refusal;
  const char* account_length_message;
  const char* password_length_message;
  bool receipt_service_first;    // withdrawal receipt: service line before account line
  bool receipt_date_on_console;  // "Today's date: " and "Time: " shown when printing
  bool clear_through_cls;        // screens clear with the text Cls points to
};

inline constexpr Build kFirst = {
    .program = "teller-first",
    .store = Store::kPlain,
    .key_entry = KeyEntry::kEveryKey,
    // The earliest build has no way back to the language screen.
    .seventh_menu_line = nullptr,
    .change_language = false,
    .refused_deposit = 1000000,
    .withdraw_prompt = "Please input your amount of withdraw: ",
    // It refuses a withdrawal beyond the balance with the deposit's question.
    .withdraw_refusal = "\nDo you have that much money?",
    .account_length_message = "The account number has to be 5 digit",
    .password_length_message = "The password has to be 5 digit",
    // Its withdrawal receipt names the account before the service.
    .receipt_service_first = false,
    .receipt_date_on_console = false,
    .clear_through_cls = false,
};

inline constexpr Build kPlain = {
    .program = "teller-plain",
    .store = Store::kPlain,
    .key_entry = KeyEntry::kEveryKey,
    .seventh_menu_line = "(6) Change language",
    .change_language = true,
    .refused_deposit = 1000000,
    .withdraw_prompt = "Please input the amount of your withdraw: ",
    .withdraw_refusal = "\nNon-sufficient funds to complete withdraw",
    .account_length_message = "The account number must be 5 digits",
    // "digit" without its s, as every classic build says it.
    .password_length_message = "The password must be 5 digit",
    .receipt_service_first = true,
    .receipt_date_on_console = false,
    .clear_through_cls = false,
};

inline constexpr Build kClassic = {
    .program = "teller-classic",
    .store = Store::kTextCipher,
    .key_entry = KeyEntry::kDigitsOnly,
    // The menu line says it in Klingon as well.
    .seventh_menu_line = "(6) Change language    Hol-choH",
    .change_language = true,
    .refused_deposit = 1000000,
    .withdraw_prompt = "Please input the amount of your withdraw: ",
    .withdraw_refusal = "\nNon-sufficient funds to complete withdraw",
    .account_length_message = "The account number must be 5 digits",
    .password_length_message = "The password must be 5 digit",
    .receipt_service_first = true,
    // The only build that shows the receipt's date and time on the screen
    // too, and that clears the screen through Cls.
    .receipt_date_on_console = true,
    .clear_through_cls = true,
};

#ifdef ZELB_CLASSIC_BUILD
static_assert(ZELB_CLASSIC_BUILD >= 1 && ZELB_CLASSIC_BUILD <= 3,
              "ZELB_CLASSIC_BUILD is 1 (first), 2 (plain) or 3 (classic)");
inline constexpr const Build& kThisBuild = ZELB_CLASSIC_BUILD == 1   ? kFirst
                                           : ZELB_CLASSIC_BUILD == 2 ? kPlain
                                                                     : kClassic;
#endif

}  // namespace classic

#endif  // ZELB_CLASSIC_BUILD_TABLE_H_
