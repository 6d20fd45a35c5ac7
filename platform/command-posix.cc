// The command texts of the bank's programs, carried out without a shell.
#include <string>
#include <vector>

#include "platform/command.h"
#include "platform/console.h"
#include "platform/process.h"

namespace platform {
namespace {

const std::string kPrintPrefix = "NOTEPAD /P ";
const std::string kStartPrefix = "start ";
const std::string kExeSuffix = ".exe";

// compare() stops at the end of |text|, so a text shorter than the prefix is simply unequal.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// "start <name>.exe <words>": <name> started with the words as arguments.
void Start(const std::string& command) {
  std::vector<std::string> words = SplitWords(command.substr(kStartPrefix.size()));
  if (words.empty()) return;
  std::string program = words.front();
  // The strict comparison leaves a bare ".exe" as it is, since cutting it would leave no name.
  // "start bank.exe 5" gives the program "bank" and the one argument "5".
  if (program.size() > kExeSuffix.size() &&
      program.compare(program.size() - kExeSuffix.size(), kExeSuffix.size(), kExeSuffix) == 0) {
    program.resize(program.size() - kExeSuffix.size());
  }
  words.erase(words.begin());
  StartDetached(program, words);
}

}  // namespace

// Matching is case-sensitive, and a text that fits no branch does nothing. The prefix tests also
// guarantee that the substr calls start within the text.
void RunCommand(const std::string& command) {
  if (command == "cls" || command == "clear") {
    console::ClearScreen();
  } else if (command == "pause" || command == "PAUSE") {
    console::Pause();
  } else if (StartsWith(command, kPrintPrefix)) {
    PrintFile(command.substr(kPrintPrefix.size()));
  } else if (StartsWith(command, kStartPrefix)) {
    Start(command);
  }
}

}  // namespace platform
