// Fuzz target: an event on any page.
//
// The input is "log.html" in a fresh folder, without a stamp. Afterwards
// the page holds the event's seventeen lines and the end lines, all with
// one kind of line end, after either every line of the input but those
// that are exactly "</body>" or "</html>", in order, each ended by "\n" (a
// "\r" before a line end is part of the line end, not of the line): the
// copy; or the input's bytes as they were up to the end lines that closed
// it, with no end line among them: the input cut in place. No
// "outfile.txt" is left.
#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "htmllog/activity_log.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Every line of |page| without its line terminator ("\n", or "\r\n" where
// a CR stands before it), followed by "\n"; the end lines too unless
// |without_end_lines|.
std::string LfLines(const std::string& page, bool without_end_lines) {
  std::string kept;
  size_t start = 0;
  while (start < page.size()) {
    size_t end = page.find('\n', start);
    std::string line = page.substr(start, end == std::string::npos ? end : end - start);
    if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    if (!without_end_lines || (line != "</body>" && line != "</html>")) kept += line + "\n";
    start = end == std::string::npos ? page.size() : end + 1;
  }
  return kept;
}

// Whether |before| is what the event was written after: the copy of
// |page|, or |page| cut at the end lines that close it.
bool KeptBeforeEvent(const std::string& page, const std::string& before) {
  if (before == LfLines(page, /*without_end_lines=*/true)) return true;
  return page.compare(0, before.size(), before) == 0 &&
         LfLines(page.substr(before.size()), true).empty() &&
         LfLines(before, true) == LfLines(before, false) &&
         (before.empty() || before.back() == '\n');
}

std::string ReadAll(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder the target works in, made once for the whole run.
void EnterFolder() {
  static const fs::path folder = [] {
    std::string path = (fs::temp_directory_path() / "activity_log_fuzzer.XXXXXX").string();
    Require(mkdtemp(&path[0]) != nullptr);
    fs::current_path(path);
    std::atexit([] { fs::remove_all(folder); });
    return fs::path(path);
  }();
}

// The event's lines, less its date and time, which differ from run to run.
bool IsEvent(const std::string& text) {
  return text.size() > 800 && text.compare(0, 7, "\t<br />") == 0 &&
         text.compare(text.size() - 16, 16, "</body>\n</html>\n") == 0 &&
         text.find("id=\"deposit\" >Deposit</td>") != std::string::npos &&
         std::count(text.begin(), text.end(), '\n') == 17 + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFolder();
  // No stamp: the event reads the whole page.
  Require(platform::FolderLock().WriteNote("").ok());
  const std::string page(reinterpret_cast<const char*>(data), size);
  std::ofstream("log.html", std::ios::binary | std::ios::trunc) << page;
  WriteLog(12345, 3, 500, 1, "background.jpg");
  const std::string logged = ReadAll("log.html");
  // The event starts with the last line that is its first.
  const size_t start = logged.rfind("\n\t<br />") + 1;
  Require(start != 0 || logged.compare(0, 7, "\t<br />") == 0);
  const std::string event = logged.substr(start);
  const std::string event_lines = LfLines(event, /*without_end_lines=*/false);
  Require(IsEvent(event_lines));
  Require(event == event_lines ||
          event == platform::WithLineEnds(event_lines, platform::LineEnd::kCrLf));
  Require(KeptBeforeEvent(page, logged.substr(0, start)));
  Require(!fs::exists("outfile.txt"));
  return 0;
}
