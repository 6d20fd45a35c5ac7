/*
 * Shows on a real file that an edit which keeps the size and puts the modification time back is
 * still told by the change time. StateOf opens the file anew for each state, one before the edit
 * and one after, and the two are compared field by field.
 */
#include "platform/file_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileText;

FileState StateOf(const std::string& path) {
  const std::unique_ptr<File> file = File::Open(path, File::Mode::kRead);
  FileState state;
  EXPECT_TRUE(file && ReadFileState(*file, &state));
  return state;
}

TEST(FileStateTest, ChangeTimeTellsAnEditThatPutTheTimeBack) {
  TempDir dir;
  WriteFileText("log.html", "<p>one</p>\n");
  const FileState before = StateOf("log.html");
  struct stat info = {};
  ASSERT_EQ(stat("log.html", &info), 0);
  EXPECT_EQ(before.number, info.st_ino);
  // Ten characters and the line end; the edit below writes 11 bytes too.
  EXPECT_EQ(before.size, 11u);

  // A tick later, the same size, and the modification time put back.
  usleep(50 * 1000);
  // Read before the write, which moves it. Opening with in and out overwrites the file in place,
  // so its number stays.
  const auto modified = std::filesystem::last_write_time("log.html");
  std::fstream("log.html", std::ios::in | std::ios::out | std::ios::binary) << "<p>two</p>\n";
  std::filesystem::last_write_time("log.html", modified);
  const FileState after = StateOf("log.html");
  EXPECT_EQ(after.number, before.number);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.modified, before.modified);
  EXPECT_NE(after.changed, before.changed);
  EXPECT_EQ(before.modified, int64_t{info.st_mtim.tv_sec} * 10000000 + info.st_mtim.tv_nsec / 100)
      << "100-nanosecond ticks since 1970";
}

}  // namespace
}  // namespace platform
