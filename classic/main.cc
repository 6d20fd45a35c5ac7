// The classic front end: the language screen and the main menu.
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "account/written_names.h"
#include "classic/bank.h"
#include "classic/build_table.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/folder.h"
#include "platform/operator_log.h"
#include "platform/process.h"
#include "screens/language_screen.h"
#include "screens/main_menu.h"
#include "screens/out_of_service.h"
#include "screens/receipt.h"

namespace classic {
namespace {

// The main menu. Returns when the customer goes back to the language
// screen, in the builds that offer it.
void English() {
  ClearScreen();
  for (;;) {
    Me.yAd();
    std::cout << kMainMenuServices;
    if (kThisBuild.seventh_menu_line != nullptr) {
      std::cout << kThisBuild.seventh_menu_line << "\n";
    }
    // An unreadable reply counts as a wrong choice.
    const int32_t Choice = platform::ReadNumber().value_or(0);
    switch (Choice) {
      case 1:
        if (Me.SetAccount()) {
          ClearScreen();
          std::cout << "Account created successful! Thank You\n";
        }
        break;
      case 2:
        Me.Deposit();
        ClearScreen();
        break;
      case 3:
        Me.Withdraw();
        ClearScreen();
        break;
      case 4:
      case 5: break;
      case 6:
        if (kThisBuild.change_language) return;
        std::cout << "Please try again!\n";
        break;
      default: std::cout << "Please try again!\n";
    }
    Me.ForgetPasswords();
  }
}

// The language screen, under the banner.
const char kLanguageLines[] =
    "Welcome to ZelbBank - The first bank on Zelb.\n"
    "Qapla'! DAH Zelb DaH\n"
    "Please Select your language:\n"
    "bel wIv Hol-lIj \n"
    "(1) English\n"
    "(2) tlhIngan Hol\n";

// Clears the screen and shows the banner.
void ClearToBanner() {
  ClearScreen();
  Me.yAd();
}

// An unreadable reply is a wrong choice.
int32_t ReadChoice() { return platform::ReadNumber().value_or(0); }

}  // namespace
}  // namespace classic

int main() {
  platform::OpenClosedStandardDescriptors();
  // Before any customer's password is read.
  platform::KeepOutOfCoreDumps();
  // The causes of failures go to standard error where it is a file apart.
  platform::UseStandardErrorSink(ZELB_CLASSIC_NAME);
  // Before any file of the folder is believed.
  if (!platform::TrustWorkingFolder()) {
    std::cout << kOutOfService << std::flush;
    return 1;
  }
  // The banner draw only has to vary from one start to the next.
  std::srand(static_cast<unsigned>(std::time(nullptr)));  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  // What a killed program left half made goes first.
  platform::Status listed;
  if (const std::optional<std::vector<std::string>> names = platform::FolderEntries("", &listed)) {
    account::RemoveStaleFiles(account::Program::kClassic, *names);
  }
  platform::Report(listed);
  RunLanguageScreen({.top = classic::ClearToBanner,
                     .lines = classic::kLanguageLines,
                     .choice = classic::ReadChoice,
                     .english = classic::English});
}
