#include "platform/file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

size_t FilesInFolder() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    (void)entry;
    ++count;
  }
  return count;
}

mode_t ModeOf(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(FileTest, ReplaceFileWritesWholeFileWithItsAccess) {
  TempDir dir;
  WriteFileText("a.zb", "old content that is longer\n");
  ASSERT_TRUE(ReplaceFile("a.zb", "new\n", Access::kOwnerOnly));
  EXPECT_EQ(ReadFileText("a.zb"), "new\n");
  EXPECT_EQ(ModeOf("a.zb"), 0600u);
  EXPECT_EQ(FilesInFolder(), 1u);
  EXPECT_FALSE(ReplaceFile("missing-folder/a.zb", "x", Access::kShared));
}

TEST(FileTest, WriteThatFailsHalfWayLeavesOldFileAndNoTemporary) {
  TempDir dir;
  WriteFileText("a.zb", "old\n");
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(ReplaceFile("a.zb", std::string(100000, 'x'), Access::kOwnerOnly) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as done";
  EXPECT_EQ(ReadFileText("a.zb"), "old\n");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST(FileTest, ReserveFileSizeRefusesWhatPassesTheLimitAndKeepsTheFile) {
  TempDir dir;
  const std::string page(3000, 'p');
  WriteFileText("log.html", page);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // One bit per answer that went wrong.
    const struct {
      const char* path;
      uint64_t size;
      bool room;
    } cases[] = {
        {"log.html", 10, true},   // below its size
        {"log.html", 4096, true},  // up to the limit
        {"log.html", 4097, false},
        {"log.html", uint64_t{1} << 40, false},
        {"missing.html", 10, false},
    };
    int wrong = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
      if (ReserveFileSize(cases[i].path, cases[i].size) != cases[i].room) wrong |= 1 << i;
    }
    _exit(wrong);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "cases answered wrongly, as bits";
  EXPECT_TRUE(ReserveFileSize("log.html", 100000)) << "without a limit";
  EXPECT_EQ(ReadFileText("log.html"), page);
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST(FileTest, CreateNewFileNeverReplaces) {
  TempDir dir;
  EXPECT_EQ(CreateNewFile("n.zb", "first\n", Access::kOwnerOnly), CreateResult::kCreated);
  EXPECT_EQ(ModeOf("n.zb"), 0600u);
  EXPECT_EQ(CreateNewFile("n.zb", "second\n", Access::kOwnerOnly), CreateResult::kExists);
  EXPECT_EQ(ReadFileText("n.zb"), "first\n");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST(FileTest, LockedFileExcludesOtherProcessesAndFollowsReplacement) {
  TempDir dir;
  WriteFileText("a.zb", "1\n");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // The child is forked before the lock is taken, so that it shares no
  // descriptor of the locked file.
  const pid_t child = fork();
  if (child == 0) {
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(2);
    // Blocks until the parent lets go, then must see the replaced file.
    auto mine = LockedFile::Open("a.zb");
    std::string text;
    const bool read_all = mine && mine->ReadAll(&text);
    WriteFileText("child-saw", text);
    _exit(read_all ? 0 : 1);
  }
  auto held = LockedFile::Open("a.zb");
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  usleep(200 * 1000);
  EXPECT_FALSE(FileExists("child-saw")) << "the lock did not hold the other process";
  ASSERT_TRUE(ReplaceFile("a.zb", "2\n", Access::kOwnerOnly));
  held.reset();
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileText("child-saw"), "2\n");
}

TEST(FileTest, LockedFileOfMissingFileIsNull) {
  TempDir dir;
  EXPECT_EQ(LockedFile::Open("none.zb"), nullptr);
  EXPECT_FALSE(FileExists("none.zb"));
}

}  // namespace
}  // namespace platform
