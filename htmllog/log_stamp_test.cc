// The page's stamp on this platform's own files (also under Windows): it is
// believed only over a tail that ends with the end lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "htmllog/activity_log.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ReadFileText;

// The stamp of the page as it is now, made as an event makes it: the page's
// number, size and times, and the FNV-1a hash of its last 4 KiB.
std::string StampOfPageNow() {
  const std::unique_ptr<platform::File> page =
      platform::File::Open("log.html", platform::File::Mode::kRead);
  platform::FileState state;
  if (!page || !platform::ReadFileState(*page, &state)) return "";
  const std::string bytes = ReadFileText("log.html");
  uint64_t hash = 14695981039346656037u;
  for (const char c : bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 4096))) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  }
  return "log " + std::to_string(state.number) + " " + std::to_string(state.size) + " " +
         std::to_string(state.modified) + " " + std::to_string(state.changed) + " " +
         std::to_string(hash);
}

// A page cut of its end lines and stamped to match: the stamp holds, but the
// event must not be written over the last event's bytes as over end lines.
TEST(LogStampTest, StampOverAPageWithoutItsEndLinesIsNotBelieved) {
  testing_support::TempDir folder;
  for (int i = 0; i < 10; ++i) WriteLog(111, 2, 20, 1, "background.jpg");
  // Past the file times' tick, so that the stamp's times tell the next write.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string end_lines =
      platform::WithLineEnds("</body>\n</html>\n", platform::kTextLineEnd);
  const std::string page = ReadFileText("log.html");
  ASSERT_TRUE(page.ends_with(end_lines));
  std::filesystem::resize_file("log.html", page.size() - end_lines.size());
  const std::string cut = ReadFileText("log.html");
  ASSERT_TRUE(platform::FolderLock().WriteNote(StampOfPageNow()));
  WriteLog(1, 3, 5, 1, "background.jpg");
  const std::string logged = ReadFileText("log.html");
  EXPECT_EQ(logged.substr(0, cut.size()), cut) << "the last event before it was overwritten";
  EXPECT_TRUE(logged.ends_with(end_lines));
  EXPECT_NE(logged.find("$5", cut.size()), std::string::npos) << "the event is not on the page";
}

}  // namespace
