// Standard input as the console's one stream, on Windows.
//
// On a console, a key read is the runtime's _getch, which takes the next
// key from the console without echo and never sees the line buffer; line
// reads take the console's own lines (ending in CR LF) with ReadFile. A
// pipe or a file is read with ReadFile and split into line reads and key
// reads by the one-stream model alone, as on every platform.
//
// The screen clear and the pause go through the command interpreter ("cls",
// "pause") when they act on a console. When the stream they act on is a
// pipe or a file, the command interpreter would write a form feed or read
// from the stream behind the model's back, so they are carried out here as
// on every platform.
//
// A hidden line read turns the console's echo off, and back on when it ends
// or Ctrl+C or the closing of the console ends the process.
#include <windows.h>
#include <conio.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/console.h"
#include "platform/standard_input.h"

namespace platform {

const ConsoleText kConsoleText = ConsoleText::kCodePage;

namespace {

bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

class StdinSource : public platform::InputSource {
 public:
  explicit StdinSource(bool console) : console_(console) {}

  size_t Read(char* buffer, size_t size, bool for_key) override {
    if (for_key && console_) {
      buffer[0] = static_cast<char>(_getch());
      return 1;
    }
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(size > 65536 ? 65536 : size);
    // A closed pipe, Ctrl+Z on a console and the end of a file all read 0.
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, wanted, &n, nullptr)) return 0;
    return n;
  }

  bool IsConsole() const override { return console_; }

 private:
  bool console_;
};

// Runs a command of the command interpreter after what was written so far.
void RunInterpreter(const char* command) {
  std::cout.flush();
  std::fflush(stdout);
  std::system(command);
}

// The console whose echo a hidden line read turned off, and its mode before. Shared with
// the handler of Ctrl+C and the closing of the console, which put the mode back before the
// process ends: the console keeps it after the process.
HANDLE hidden_console = nullptr;
DWORD console_mode = 0;

BOOL WINAPI PutEchoBack(DWORD) {
  SetConsoleMode(hidden_console, console_mode);
  return FALSE;  // the default handling, which ends the process, follows
}

// The line end that the console did not echo, where the output is a console too.
void ShowLineEnd() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) return;
  std::cout.flush();
  DWORD written = 0;
  WriteFile(output, "\r\n", 2, &written, nullptr);
}

}  // namespace

std::unique_ptr<platform::Input> OpenStandardInput() {
  // A console's lines end in CR LF, so it is read as a stream whose CR LF
  // is one Enter.
  return std::make_unique<platform::Input>(
      std::make_unique<StdinSource>(IsConsole(STD_INPUT_HANDLE)));
}

HiddenTyping::HiddenTyping() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode) || (mode & ENABLE_ECHO_INPUT) == 0) return;
  console_mode = mode;
  hidden_console = input;
  SetConsoleCtrlHandler(PutEchoBack, TRUE);
  if (SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) return;
  SetConsoleCtrlHandler(PutEchoBack, FALSE);
  hidden_console = nullptr;
}

HiddenTyping::~HiddenTyping() {
  if (hidden_console == nullptr) return;
  SetConsoleMode(hidden_console, console_mode);
  SetConsoleCtrlHandler(PutEchoBack, FALSE);
  hidden_console = nullptr;
  ShowLineEnd();
}

// A Windows console keeps no mode of the program's that a child could meet.
TerminalForChild::TerminalForChild() = default;
TerminalForChild::~TerminalForChild() = default;

void ClearScreen() {
  if (IsConsole(STD_OUTPUT_HANDLE)) {
    RunInterpreter("cls");
  } else {
    std::cout << "\x1b[H\x1b[2J";
  }
}

void Pause() {
  if (In().FromConsole()) {
    RunInterpreter("pause");
    return;
  }
  PauseForKey();
}

}  // namespace platform
