// The command interpreter, for the screen commands that the bank's programs
// issue. Texts are interpreted as the Windows command interpreter would run
// them, by the console services (only those hand a text to the Windows
// command interpreter, where they say so):
//   "cls", "clear"            clear the screen (platform::ClearScreen);
//   "pause", "PAUSE"          wait for a key (platform::Pause).
// Other texts do nothing.
#ifndef ZELB_PLATFORM_COMMAND_H_
#define ZELB_PLATFORM_COMMAND_H_

#include <string>

namespace platform {

void RunCommand(const std::string& command);

}  // namespace platform

#endif  // ZELB_PLATFORM_COMMAND_H_
