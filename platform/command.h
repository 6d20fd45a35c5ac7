// The command interpreter, for the few command texts that the bank's
// programs issue. Texts are interpreted as the Windows command interpreter
// would run them, by the console and process services (only those hand a
// text to the Windows command interpreter, where they say so):
//   "cls", "clear"            clear the screen (platform::ClearScreen);
//   "pause", "PAUSE"          wait for a key (platform::Pause);
//   "NOTEPAD /P <file>"       print <file> (platform::PrintFile);
//   "start <name>.exe <w>..." start the program <name> detached, with the
//                             white-space-separated words <w> as its
//                             arguments (platform::StartDetached).
// A failing command is ignored, as its caller ignores it; other texts do
// nothing.
#ifndef ZELB_PLATFORM_COMMAND_H_
#define ZELB_PLATFORM_COMMAND_H_

#include <string>
#include <vector>

namespace platform {

void RunCommand(const std::string& command);

// The words of |text| split at white space; empty words never appear.
std::vector<std::string> SplitWords(const std::string& text);

}  // namespace platform

#endif  // ZELB_PLATFORM_COMMAND_H_
