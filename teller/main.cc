// The front end: the language screen and the main menu.
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "account/pending_deposit.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/folder.h"
#include "platform/operator_log.h"
#include "platform/process.h"
#include "screens/banner.h"
#include "screens/language_screen.h"
#include "screens/main_menu.h"
#include "screens/out_of_service.h"
#include "screens/receipt.h"
#include "teller/bank.h"
#include "teller/owed_events.h"

Bank Me;

namespace {

// The main menu. Returns when the customer goes back to the language
// screen; choice 7 ends the program.
void English() {
  platform::RunCommand(Cls);
  for (;;) {
    Me.yAd();
    std::cout << kMainMenuServices << "(6) Change language\n";
    const std::optional<int32_t> Choice = platform::ReadNumber();
    // An unreadable reply counts as the wrong choice 0.
    switch (Choice.value_or(0)) {
      case 1:
        if (Me.Serve(0, kBackground)) {
          platform::RunCommand(Cls);
          std::cout << "Account created successful! Thank You\n";
        }
        break;
      case 2:
        Me.Serve(3, kBackground);
        platform::RunCommand(Cls);
        break;
      case 3:
        Me.Serve(2, kBackground);
        platform::RunCommand(Cls);
        break;
      case 4: Me.Serve(1, kBackground); break;
      case 5: Me.Serve(4, kBackground); break;
      case 6: return;
      case 7: std::exit(0);
      default: std::cout << "Please try again!\n";
    }
  }
}

// The language screen, under the banner.
const char kLanguageLines[] =
    "Welcome to ZelbBank - The first bank on Zelb.\n"
    "Please Select your language:\n"
    "(1) English\n";

// Clears the screen and shows the banner.
void ClearToBanner() {
  platform::RunCommand("cls");
  Me.yAd();
}

// The reply is one word, and only "1" and "2" choose.
int32_t ReadChoice() {
  const std::string Choice = platform::ReadWord();
  return Choice == "1" ? 1 : Choice == "2" ? 2 : 0;
}

}  // namespace

int main() {
  platform::OpenClosedStandardDescriptors();
  // Before any customer's password is read.
  platform::KeepOutOfCoreDumps();
  // The causes of failures go to standard error where it is a file apart.
  platform::UseStandardErrorSink("teller");
  // Before any file of the folder is believed.
  if (!platform::TrustWorkingFolder()) {
    std::cout << kOutOfService << std::flush;
    return 1;
  }
  // The banner draw only has to vary from one start to the next.
  std::srand(static_cast<unsigned>(std::time(nullptr)));  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  // What a killed program left half made goes first, then the events that
  // changes still owe the log, and deposits whose worker was stopped (a
  // reboot, a kill) land. Its listing of the folder is the first screen's
  // look for an advertisement.
  const std::optional<std::vector<std::string>> listed =
      account::StartUp(platform::SecondsSinceEpoch(), account::Program::kTeller, &OwedEvents());
  if (listed) TakeListingForNextBanner(*listed);
  RunLanguageScreen(
      {.top = ClearToBanner, .lines = kLanguageLines, .choice = ReadChoice, .english = English});
}
