// The screen commands of the bank's programs, carried out without a shell.
#include "platform/command.h"

#include "platform/console.h"

namespace platform {

void RunCommand(const std::string& command) {
  if (command == "cls" || command == "clear") {
    platform::ClearScreen();
  } else if (command == "pause" || command == "PAUSE") {
    platform::Pause();
  }
}

}  // namespace platform
