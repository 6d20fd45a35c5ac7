/*
 * Builds a command line from a program and its arguments, and finds where one argument stands on
 * such a line. The two directions mirror each other: Find steps over the escapes that
 * QuoteArgument writes, by the same backslash and quote rules, and leaves them in the span. The
 * program has a simpler rule on both sides, plain quotes without escapes.
 */
#include "platform/command_line.h"

namespace platform {
namespace {

template <typename Char>
bool IsBlank(Char c) {
  return c == Char(' ') || c == Char('\t');
}

// One splitter for the wide command line and the narrow copy of it.
template <typename Char>
std::optional<ArgumentSpan> Find(std::basic_string_view<Char> line, int index) {
  if (index < 0) return std::nullopt;
  const Char quote = Char('"');
  const Char backslash = Char('\\');
  size_t at = 0;
  // The program: quotes only group, backslashes are plain characters.
  bool quoted = false;
  for (; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
    if (line[at] == quote) quoted = !quoted;
  }
  // Even an empty line has a program, the span {0, 0}.
  if (index == 0) return ArgumentSpan{0, at};
  for (int argument = 1;; ++argument) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) return std::nullopt;
    const size_t begin = at;
    quoted = false;
    // A quote left open carries the argument to the end of the line.
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      if (line[at] == backslash) {
        size_t backslashes = 0;
        for (; at < line.size() && line[at] == backslash; ++at) ++backslashes;
        // An odd count makes the quote after it a plain character.
        if (backslashes % 2 == 1 && at < line.size() && line[at] == quote) ++at;
      } else if (line[at] == quote) {
        // Both quotes are passed and quoted stays true, so the blank in "a""b c" does not end the
        // argument.
        if (quoted && at + 1 < line.size() && line[at + 1] == quote) {
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        ++at;
      }
    }
    if (argument == index) return ArgumentSpan{begin, at};
  }
}

}  // namespace

std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  // The end is tested inside, after the backslashes before it are counted.
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    for (; i < argument.size() && argument[i] == L'\\'; ++i) ++backslashes;
    if (i == argument.size()) {
      // Doubled, so that the closing quote stays a quote.
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      // For a\"b the one backslash becomes 2 * 1 + 1 = 3: two for itself, one for the quote.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted += argument[i];
  }
  return quoted + L"\"";
}

std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line = L"\"" + program + L"\"";
  for (const std::wstring& arg : args) line += L" " + QuoteArgument(arg);
  return line;
}

std::optional<ArgumentSpan> FindArgument(std::wstring_view command_line, int index) {
  return Find(command_line, index);
}

std::optional<ArgumentSpan> FindArgument(std::string_view command_line, int index) {
  return Find(command_line, index);
}

}  // namespace platform
