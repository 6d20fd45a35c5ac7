// What each platform's console file gives the shared console reads: the
// process's standard input as an Input stream. Not for the bank's code.
#ifndef ZELB_PLATFORM_STANDARD_INPUT_H_
#define ZELB_PLATFORM_STANDARD_INPUT_H_

#include <memory>

#include "platform/input.h"

namespace platform {

// Standard input as an Input stream, made once, at the first read.
std::unique_ptr<platform::Input> OpenStandardInput();

// The stream that console reads take, flushing std::cout first.
platform::Input& In();

// The pause without the command interpreter: its text, one key, a line end.
void PauseForKey();

}  // namespace platform

#endif  // ZELB_PLATFORM_STANDARD_INPUT_H_
