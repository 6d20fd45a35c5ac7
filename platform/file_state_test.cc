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
  EXPECT_EQ(before.inode, info.st_ino);
  EXPECT_EQ(before.size, 11u);

  // A tick later, the same size, and the modification time put back.
  usleep(50 * 1000);
  const auto modified = std::filesystem::last_write_time("log.html");
  std::fstream("log.html", std::ios::in | std::ios::out | std::ios::binary) << "<p>two</p>\n";
  std::filesystem::last_write_time("log.html", modified);
  const FileState after = StateOf("log.html");
  EXPECT_EQ(after.device, before.device);
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.modified_ns, before.modified_ns);
  EXPECT_NE(after.changed_ns, before.changed_ns);
}

TEST(FileStateTest, FolderNotesChangeNoFileOfTheFolder) {
  TempDir dir;
  WriteFileText("log.html", "page\n");
  if (!WriteFolderNote("zelb.test", "first")) GTEST_SKIP() << "no extended attributes here";
  const FileState page = StateOf("log.html");
  std::string value;
  ASSERT_TRUE(ReadFolderNote("zelb.test", &value));
  EXPECT_EQ(value, "first");
  EXPECT_TRUE(WriteFolderNote("zelb.test", "second"));
  ASSERT_TRUE(ReadFolderNote("zelb.test", &value));
  EXPECT_EQ(value, "second");
  EXPECT_EQ(StateOf("log.html").changed_ns, page.changed_ns);

  EXPECT_TRUE(WriteFolderNote("zelb.test", std::string(kMaxFolderNote + 1, 'x')));
  EXPECT_FALSE(ReadFolderNote("zelb.test", &value)) << "a note too long to give back";
  RemoveFolderNote("zelb.test");
  EXPECT_FALSE(ReadFolderNote("zelb.test", &value));
}

}  // namespace
}  // namespace platform
