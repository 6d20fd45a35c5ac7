// What each platform's files give the shared console reads and the
// hand-over line: the process's standard input as an Input stream, and as
// it comes. Not for the bank's code.
#ifndef ZELB_PLATFORM_STANDARD_INPUT_H_
#define ZELB_PLATFORM_STANDARD_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/input.h"

namespace platform {

// Standard input as an Input stream, made once, at the first read.
std::unique_ptr<platform::Input> OpenStandardInput();

// The stream that console reads take, flushing std::cout first.
platform::Input& In();

// The pause without the command interpreter: its text, one key, a line end.
void PauseForKey();

// While one lives, what is typed on a terminal (POSIX) or console (Windows)
// at standard input does not show, but for the line end; the terminal's own
// line editing stays. It is put back as it was when this ends, and on POSIX
// for every signal that ends the process and around a stop, as key mode is.
// Does nothing on a pipe or a file, or while the console holds key mode,
// which shows nothing typed either.
class HiddenTyping {
 public:
  HiddenTyping();
  ~HiddenTyping();
  HiddenTyping(const HiddenTyping&) = delete;
  HiddenTyping& operator=(const HiddenTyping&) = delete;
};

// One read of up to |size| bytes of the process's standard input as it
// comes, past the console: the count, 0 at its end, -1 on failure.
int64_t ReadStandardInput(char* buffer, size_t size);

}  // namespace platform

#endif  // ZELB_PLATFORM_STANDARD_INPUT_H_
