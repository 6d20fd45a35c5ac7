// Fuzz target: an event on any page.
//
// The input is "log.html" in a fresh folder, without a stamp. Afterwards
// the page holds every line of it but those that are exactly "</body>" or
// "</html>", in order, each ended by "\n" or "\r\n" (a "\r" before a line
// end is part of the line end, not of the line), then the event's seventeen
// lines and the end lines, all with one kind of line end, and no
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

std::string ExpectedPage(const std::string& page) {
  std::string kept;
  size_t start = 0;
  while (start < page.size()) {
    size_t end = page.find('\n', start);
    std::string line = page.substr(start, end == std::string::npos ? end : end - start);
    if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    if (line != "</body>" && line != "</html>") kept += line + "\n";
    start = end == std::string::npos ? page.size() : end + 1;
  }
  return kept;
}

// |page| with the "\r" of every "\r\n" taken off.
std::string WithLfLineEnds(const std::string& page) {
  std::string lf;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] != '\r' || i + 1 == page.size() || page[i + 1] != '\n') lf += page[i];
  }
  return lf;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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
  Require(platform::FolderLock().WriteNote(""));
  const std::string page(reinterpret_cast<const char*>(data), size);
  std::ofstream("log.html", std::ios::binary | std::ios::trunc) << page;
  WriteLog(12345, 3, 500, 1, "background.jpg");
  const std::string kept = ExpectedPage(page);
  const std::string logged = ReadAll("log.html");
  const std::string lf = WithLfLineEnds(logged);
  Require(lf.compare(0, kept.size(), kept) == 0);
  const std::string event = lf.substr(std::min(kept.size(), lf.size()));
  Require(IsEvent(event));
  Require(EndsWith(logged, event) ||
          EndsWith(logged, platform::WithLineEnds(event, platform::LineEnd::kCrLf)));
  Require(!fs::exists("outfile.txt"));
  return 0;
}
