// The command texts of the bank's programs, carried out without a shell.
// The console and process services give each its platform's form.
#include "platform/command.h"

#include <sstream>

#include "platform/console.h"
#include "platform/process.h"

namespace platform {
namespace {

const std::string kPrintPrefix = "NOTEPAD /P ";
const std::string kStartPrefix = "start ";
const std::string kExeSuffix = ".exe";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// "start <name>.exe <words>": <name> started with the words as arguments.
void Start(const std::string& command) {
  std::vector<std::string> words = SplitWords(command.substr(kStartPrefix.size()));
  if (words.empty()) return;
  std::string program = words.front();
  if (program.size() > kExeSuffix.size() &&
      program.compare(program.size() - kExeSuffix.size(), kExeSuffix.size(), kExeSuffix) == 0) {
    program.resize(program.size() - kExeSuffix.size());
  }
  words.erase(words.begin());
  StartDetached(program, words);
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

void RunCommand(const std::string& command) {
  if (command == "cls" || command == "clear") {
    platform::ClearScreen();
  } else if (command == "pause" || command == "PAUSE") {
    platform::Pause();
  } else if (StartsWith(command, kPrintPrefix)) {
    PrintFile(command.substr(kPrintPrefix.size()));
  } else if (StartsWith(command, kStartPrefix)) {
    Start(command);
  }
}

}  // namespace platform
