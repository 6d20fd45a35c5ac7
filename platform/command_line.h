// Command lines in the form that Windows programs split into arguments
// (CommandLineToArgvW and the C runtime's rules).
#ifndef ZELB_PLATFORM_COMMAND_LINE_H_
#define ZELB_PLATFORM_COMMAND_LINE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// |argument| as it must stand on a command line to be split back into
// exactly itself: as it is when it needs no quotes, else in quotes with the
// backslashes before a quote doubled and the quotes escaped.
std::wstring QuoteArgument(const std::wstring& argument);

// |program| in quotes (the program name is split by other rules, which
// allow no quote in it), then each of |args| quoted, separated by spaces.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args);

// Where one argument stands on a command line: the offset of its first
// character and the offset just past its last, quotes and backslashes
// included.
struct ArgumentSpan {
  size_t begin;
  size_t end;
};

// Where argument |index| (0 for the program) stands on |command_line|, as
// the C runtime splits the line into argv: the program up to the first
// blank (space or tab) outside quotes, each argument after it up to the
// next blank outside quotes, a quote after an even number of backslashes
// opening or closing quotes, and a doubled quote inside quotes one quote,
// the quotes going on (CommandLineToArgvW would close them there;
// QuoteArgument never writes one). std::nullopt when the line holds no
// argument |index|.
std::optional<ArgumentSpan> FindArgument(std::wstring_view command_line, int index);
std::optional<ArgumentSpan> FindArgument(std::string_view command_line, int index);

}  // namespace platform

#endif  // ZELB_PLATFORM_COMMAND_LINE_H_
