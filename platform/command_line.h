// Command lines in the form that Windows programs split into arguments
// (CommandLineToArgvW and the C runtime's rules).
#ifndef ZELB_PLATFORM_COMMAND_LINE_H_
#define ZELB_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace platform {

// |argument| as it must stand on a command line to be split back into
// exactly itself: as it is when it needs no quotes, else in quotes with the
// backslashes before a quote doubled and the quotes escaped.
std::wstring QuoteArgument(const std::wstring& argument);

// |program| in quotes (the program name is split by other rules, which
// allow no quote in it), then each of |args| quoted, separated by spaces.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace platform

#endif  // ZELB_PLATFORM_COMMAND_LINE_H_
