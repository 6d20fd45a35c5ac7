// The console reads on every platform, over the stream that the platform's
// console file opens.
#include "platform/console.h"

#include <cstdlib>
#include <iostream>

#include "platform/standard_input.h"

namespace platform {
namespace {

// Empty until In() or SetInputForTesting fills it; a local static, so it is ready whichever caller
// comes first.
std::unique_ptr<platform::Input>& InputSlot() {
  static std::unique_ptr<platform::Input> input;
  return input;
}

// A read that meets the end of input ends the program.
void EndAtEndOfInput(platform::Input::Result result) {
  // kUnreadable passes through, for the caller to handle.
  if (result != platform::Input::Result::kEnd) return;
  std::cout.flush();
  std::exit(0);
}

}  // namespace

platform::Input& In() {
  std::unique_ptr<platform::Input>& input = InputSlot();
  if (!input) input = OpenStandardInput();
  // Shows a prompt without a line end before the read can block.
  std::cout.flush();
  return *input;
}

bool InputIsTerminal() { return In().AtKeyboard(); }

void PauseForKey() {
  std::cout << "Press any key to continue . . . ";
  int key = 0;
  // The result is not passed to EndAtEndOfInput, so the end of input does not exit here.
  In().ReadKey(&key);
  std::cout << "\n";
}

std::string ReadWord() {
  std::string word;
  EndAtEndOfInput(In().ReadWord(&word));
  return word;
}

std::optional<int32_t> ReadNumber() {
  int32_t value = 0;
  const platform::Input::Result result = In().ReadNumber(&value);
  // Must come before the return below, which would hand out the initial 0 as a number at the end
  // of input.
  EndAtEndOfInput(result);
  if (result == platform::Input::Result::kUnreadable) return std::nullopt;
  return value;
}

char ReadAnswer() {
  char c = 0;
  EndAtEndOfInput(In().ReadChar(&c));
  return c;
}

std::string ReadLine() {
  std::string line;
  In().ReadLine(&line);
  return line;
}

int ReadKey() {
  int key = 0;
  EndAtEndOfInput(In().ReadKey(&key));
  return key;
}

void SetInputForTesting(std::unique_ptr<platform::InputSource> source) {
  InputSlot() = std::make_unique<platform::Input>(std::move(source));
}

}  // namespace platform
