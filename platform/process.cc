// What the process services build the same way on every platform.
#include "platform/process.h"

#include "platform/standard_input.h"

namespace platform {

std::optional<std::string> ReadStandardInputLine(size_t max_size) {
  const HiddenTyping hidden;
  std::string line;
  // A byte at a time, so that nothing after the line end is taken.
  for (char c; line.size() <= max_size;) {
    if (ReadStandardInput(&c, 1) != 1) return std::nullopt;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line += c;
  }
  return std::nullopt;
}

}  // namespace platform
