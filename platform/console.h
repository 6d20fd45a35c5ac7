// The console of the running program: standard input as one Input stream,
// standard output for everything the customer sees.
//
// Every read flushes std::cout first. A read that meets the end of input
// ends the process with exit status 0 (the terminal restored), except where
// a function below says otherwise.
//
// On a POSIX terminal the program holds the terminal in key mode (no echo,
// no line editing) from its first read to its end, and line reads edit and
// echo what they take on standard output, as a Windows console does: a key
// typed ahead shows only when a read takes it. The terminal is put back as
// the customer left it on every way out: the end of the program, the end of
// input, and every signal whose default action ends the process (which then
// ends it so). Around a stop (SIGTSTP, SIGTTIN, SIGTTOU) it is put back,
// and key mode is taken again when the program is continued in the
// terminal's foreground, never from the background.
#ifndef ZELB_PLATFORM_CONSOLE_H_
#define ZELB_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/input.h"

namespace platform {

// How the console shows the bytes of a line.
enum class ConsoleText {
  // As UTF-8 (POSIX terminals): U+0080 to U+009F are controls as well, and
  // many terminals act on a byte 0x80 to 0x9F that is no part of a
  // well-formed sequence as such a control.
  kUtf8,
  // As one letter a byte (a Windows console's code page): every byte from
  // 0x80 up is a letter.
  kCodePage,
};
// This platform's console.
extern const ConsoleText kConsoleText;

// One white-space-delimited word.
std::string ReadWord();
// A whole number; std::nullopt for a reply that cannot be read as one, in
// which case the rest of its line has been discarded.
std::optional<int32_t> ReadNumber();
// One character after white space (the yes/no answers).
char ReadAnswer();
// The rest of the current line, or the next line; an empty text at the end
// of input (the program goes on).
std::string ReadLine();
// One key without echo: platform::kEnter, platform::kBackspace or a byte;
// on a POSIX terminal an arrow or function key is one key,
// platform::kEscape.
int ReadKey();

// Whether the console's input is typed at a terminal (on Windows a
// console): someone at a keyboard, not a pipe, a file or a test's input.
bool InputIsTerminal();

// Writes the screen-clear sequence ESC "[H" ESC "[2J" (on a Windows
// console: runs "cls"); on a POSIX terminal followed by ESC "[3J", which
// clears the terminal's scrollback as well.
void ClearScreen();
// "Press any key to continue . . . ", one key, a line end. Returns at the
// end of input. On a Windows console: runs "pause".
void Pause();

// While one lives, the terminal is as the customer left it, for a child
// program that may use it; key mode is taken again when it ends. Does
// nothing where no terminal is held in key mode.
class TerminalForChild {
 public:
  TerminalForChild();
  ~TerminalForChild();
  TerminalForChild(const TerminalForChild&) = delete;
  TerminalForChild& operator=(const TerminalForChild&) = delete;
};

// Replaces standard input, for tests of code that reads the console.
void SetInputForTesting(std::unique_ptr<platform::InputSource> source);

}  // namespace platform

#endif  // ZELB_PLATFORM_CONSOLE_H_
