#include <windows.h>
// <windows.h> names the ReplaceFile of its API with a macro.
#undef ReplaceFile

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/lock_wait.h"
#include "testing/operator_lines.h"
#include "testing/temp_dir.h"
#include "testing/win32_test_process.h"

namespace platform {
namespace {

using testing_support::FileExists;
using testing_support::OperatorLines;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

// The names in the working folder besides the lock file, which the writes'
// locks make, one a line.
std::string FilesInFolder() {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != kLockFileName) names += name + "\n";
  }
  return names;
}

// The suffix is an array set from a literal, so it is ready before this string is built at
// start-up, although it is defined in another source file.
const std::string kTemporary = std::string("a.zb") + kTemporarySuffix;

TEST(FileWin32Test, WritesCrLfAndReplacesWholeFiles) {
  TempDir dir;
  WriteFileText("a.zb", "old content that is longer\r\n");
  const FolderLock lock;
  ASSERT_TRUE(ReplaceFile(lock, "a.zb", "1\n-2\n", Access::kOwnerOnly));
  EXPECT_EQ(ReadFileText("a.zb"), "1\r\n-2\r\n");
  ASSERT_TRUE(ReplaceFile(lock, "a.zb", "shared\n", Access::kShared));
  EXPECT_EQ(ReadFileText("a.zb"), "shared\r\n");
  EXPECT_EQ(FilesInFolder(), "a.zb\n") << "a temporary file was left";
  EXPECT_FALSE(ReplaceFile(lock, "missing-folder\\a.zb", "x", Access::kShared));
  EXPECT_EQ(FilesInFolder(), "a.zb\n");
}

// The new content is written under |path| + ".new", created afresh over a
// stale file a killed program left there, and is visible only on Commit.
TEST(FileWin32Test, ReplacementWritesTheFixedTemporaryNameAfresh) {
  TempDir dir;
  WriteFileText("a.zb", "old\r\n");
  WriteFileText(kTemporary, "stale content that is longer\r\n");
  const FolderLock lock;
  {
    const std::unique_ptr<Replacement> abandoned =
        Replacement::Write(lock, "a.zb", "abandoned\n", Access::kOwnerOnly);
    ASSERT_NE(abandoned, nullptr);
    EXPECT_EQ(ReadFileText(kTemporary), "abandoned\r\n");
  }
  EXPECT_EQ(FilesInFolder(), "a.zb\n") << "the abandoned temporary file was left";
  const std::unique_ptr<Replacement> replacement =
      Replacement::Write(lock, "a.zb", "new\n", Access::kOwnerOnly);
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(ReadFileText("a.zb"), "old\r\n") << "visible before Commit";
  EXPECT_TRUE(replacement->Commit());
  EXPECT_EQ(ReadFileText("a.zb"), "new\r\n");
  EXPECT_EQ(FilesInFolder(), "a.zb\n");
}

// A stale temporary file that something made read-only is removed all the
// same: Windows deletes no read-only file, and every later replacement would
// fail for ever.
TEST(FileWin32Test, AStaleReadOnlyTemporaryIsRemoved) {
  TempDir dir;
  WriteFileText("a.zb", "old\r\n");
  WriteFileText(kTemporary, "stale\r\n");
  ASSERT_TRUE(SetFileAttributesW(L"a.zb.new", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(ReplaceFile(FolderLock(), "a.zb", "new\n", Access::kOwnerOnly));
  EXPECT_EQ(ReadFileText("a.zb"), "new\r\n");
  WriteFileText("b.zb", "read-only\r\n");
  ASSERT_TRUE(SetFileAttributesW(L"b.zb", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(RemoveFile("b.zb"));
  EXPECT_EQ(FilesInFolder(), "a.zb\n");
}

TEST(FileWin32Test, ReplacementFailsWhereItsTemporaryNameCannotBeFreed) {
  TempDir dir;
  WriteFileText("a.zb", "old\r\n");
  std::filesystem::create_directory(kTemporary);
  const FolderLock lock;
  EXPECT_EQ(Replacement::Write(lock, "a.zb", "new\n", Access::kShared), nullptr);
  EXPECT_FALSE(ReplaceFile(lock, "a.zb", "new\n", Access::kShared));
  EXPECT_EQ(ReadFileText("a.zb"), "old\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(kTemporary));
}

// A failure names its operation and file with the system's text, trimmed of
// its line end; a missing name is marked so.
TEST(FileWin32Test, FailuresTellTheSystemsText) {
  TempDir dir;
  std::string contents;
  Status read;
  EXPECT_EQ(ReadFile("none.zb", 4096, &contents, false, &read), ReadResult::kMissing);
  EXPECT_TRUE(read.missing());
  EXPECT_EQ(read.operation(), "open");
  EXPECT_EQ(read.path(), "none.zb");
  ASSERT_FALSE(read.cause().empty());
  EXPECT_EQ(read.cause().find_first_of("\r\n"), std::string::npos) << read.cause();
  WriteFileText("a.zb", "old\r\n");
  std::filesystem::create_directory(kTemporary);
  const Status replaced = ReplaceFile(FolderLock(), "a.zb", "new\n", Access::kShared);
  EXPECT_EQ(replaced.operation(), "replace");
  EXPECT_EQ(replaced.path(), "a.zb");
  EXPECT_FALSE(replaced.missing());
  EXPECT_FALSE(replaced.cause().empty());
}

// Every way of opening a name refuses a directory that has it, and leaves
// no temporary file behind.
TEST(FileWin32Test, DirectoryAtAFileNameIsRefused) {
  TempDir dir;
  std::filesystem::create_directory("folder.zb");
  const std::string name = "folder.zb";
  std::string contents;
  EXPECT_EQ(LookUp(name), Entry::kOther);
  EXPECT_EQ(ReadFile(name, 4096, &contents), ReadResult::kUnreadable);
  EXPECT_EQ(File::Open(name, File::Mode::kRead), nullptr);
  EXPECT_EQ(File::Open(name, File::Mode::kAppend), nullptr);
  EXPECT_EQ(File::Open(name, File::Mode::kReadWrite), nullptr);
  EXPECT_FALSE(CreateEmptyFile(name, Access::kShared));
  const FolderLock lock;
  EXPECT_EQ(CreateNewFile(lock, name, "new\n", Access::kOwnerOnly), CreateResult::kExists);
  // At once: a folder is no reader that lets go of the name a moment later.
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(ReplaceFile(lock, name, "new\n", Access::kOwnerOnly));
  EXPECT_LT(GetTickCount64() - start, 1000u) << "the replacement was tried again";
  EXPECT_TRUE(std::filesystem::is_directory(name));
  EXPECT_EQ(FilesInFolder(), "folder.zb\n") << "a temporary file was left";
}

// A text read gives CR LF as "\n" and nothing else changed; the bound
// counts the bytes on disk.
TEST(FileWin32Test, TextReadsTurnCrLfIntoLf) {
  TempDir dir;
  // 20 bytes with three CR LF pairs, so a text read gives 17. The CR inside the line, the bare LF
  // and the CR at the very end, which has nothing after it, must all stay.
  const std::string stored = "1\r\n-2\r\nbare\rcr\nlf\r\n\r";
  WriteFileText("a.zb", stored);
  const struct {
    uint64_t max_size;
    bool text;
    ReadResult result;
    const char* contents;
  } cases[] = {
      {4096, true, ReadResult::kRead, "1\n-2\nbare\rcr\nlf\n\r"},
      {4096, false, ReadResult::kRead, "1\r\n-2\r\nbare\rcr\nlf\r\n\r"},
      {stored.size(), true, ReadResult::kRead, "1\n-2\nbare\rcr\nlf\n\r"},
      {stored.size() - 1, true, ReadResult::kUnreadable, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max_size << (c.text ? " text" : " bytes"));
    std::string contents;
    EXPECT_EQ(ReadFile("a.zb", c.max_size, &contents, c.text), c.result);
    // A read over the bound leaves the bytes it had already read in the string, so a null here
    // means that the contents are not checked.
    if (c.contents) {
      EXPECT_EQ(contents, c.contents);
    }
  }
  std::string contents;
  EXPECT_EQ(ReadFile("none.zb", 4096, &contents, true), ReadResult::kMissing);
}

// A file appended with "\n" holds CR LF, which its size, its reads and
// TextFileSize count.
TEST(FileWin32Test, FileAppendsCrLfAndReadsTheBytesStored) {
  TempDir dir;
  EXPECT_EQ(File::Open("log.html", File::Mode::kRead), nullptr);
  {
    const std::unique_ptr<File> file = File::Open("log.html", File::Mode::kAppend);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Append("<p>\n"));
    ASSERT_TRUE(file->Append("page\n"));
    // "<p>" and its CR LF take 5 bytes, "page" and its own take 6: 11 in all, where the text given
    // has 9.
    EXPECT_EQ(file->Size(), static_cast<int64_t>(TextFileSize("<p>\npage\n")));
    // Cuts right after the first CR LF. The next Append looks up the size again and so writes at
    // byte 5.
    ASSERT_TRUE(file->Truncate(5));
    ASSERT_TRUE(file->Append("end\n"));
  }
  EXPECT_EQ(ReadFileText("log.html"), "<p>\r\nend\r\n");
  const std::unique_ptr<File> file = File::Open("log.html", File::Mode::kRead);
  ASSERT_NE(file, nullptr);
  char buffer[64];
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), "<p>\r\nend\r\n");
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 0);
  // Finding the end works on a read handle, but the write is refused, and so is the truncation
  // that would undo a partial write.
  EXPECT_FALSE(file->Append("x\n")) << "appended to a file opened for reading";
  EXPECT_EQ(TextFileSize("a\nb\n"), 6u);
}

TEST(FileWin32Test, UpdateWritesCrLfWhereAskedAndReadsAt) {
  TempDir dir;
  EXPECT_EQ(File::Open("log.html", File::Mode::kUpdate), nullptr);
  EXPECT_EQ(FilesInFolder(), "");
  WriteFileText("log.html", "<p>\r\n</body>\r\n");
  const std::unique_ptr<File> file = File::Open("log.html", File::Mode::kUpdate);
  ASSERT_NE(file, nullptr);
  // Byte 5 is where "</body>" starts. The text is stored as 12 bytes over the old 9, so the file
  // grows from 14 to 17; WriteAt cuts nothing off, and a shorter text would leave the old tail.
  ASSERT_TRUE(file->WriteAt(5, "e\n</body>\n"));
  EXPECT_EQ(ReadFileText("log.html"), "<p>\r\ne\r\n</body>\r\n");
  char buffer[64];
  EXPECT_EQ(file->ReadAt(5, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "e\r\n");
  // Past the end of the 17 bytes Windows reports an end-of-file error, which ReadAt turns into 0
  // and not -1.
  EXPECT_EQ(file->ReadAt(100, buffer, sizeof buffer), 0);
  // Positioned reads and writes leave the reading position alone.
  EXPECT_EQ(file->Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "<p>\r\n");
}

TEST(FileWin32Test, CreateNewFileNeverReplaces) {
  TempDir dir;
  const FolderLock lock;
  EXPECT_EQ(CreateNewFile(lock, "n.zb", "first\n", Access::kOwnerOnly), CreateResult::kCreated);
  EXPECT_EQ(CreateNewFile(lock, "n.zb", "second\n", Access::kOwnerOnly), CreateResult::kExists);
  EXPECT_EQ(ReadFileText("n.zb"), "first\r\n");
  EXPECT_EQ(CreateNewFile(lock, "no-folder\\n.zb", "x", Access::kShared), CreateResult::kFailed);
  EXPECT_TRUE(CreateEmptyFile("empty", Access::kShared));
  EXPECT_FALSE(CreateEmptyFile("empty", Access::kShared));
  EXPECT_FALSE(CreateEmptyFile("n.zb", Access::kShared));
  EXPECT_EQ(ReadFileText("n.zb"), "first\r\n");
  EXPECT_EQ(FilesInFolder(), "empty\nn.zb\n");
  const std::string image("\xFF\xD8\n\r\n\xFF\xD9", 7);
  EXPECT_EQ(CreateNewFile(lock, "image.jpg", image, Access::kShared, /*text=*/false),
            CreateResult::kCreated);
  EXPECT_EQ(ReadFileText("image.jpg"), image) << "an image written as text";
}

TEST(FileWin32Test, RenameReplacesRemoveRemoves) {
  TempDir dir;
  WriteFileText("from", "new");
  WriteFileText("to", "old");
  ASSERT_TRUE(RenameFile("from", "to"));
  EXPECT_EQ(ReadFileText("to"), "new");
  EXPECT_FALSE(FileExists("from"));
  EXPECT_EQ(LookUp("to"), Entry::kRegularFile);
  EXPECT_TRUE(RemoveFile("to"));
  EXPECT_TRUE(RemoveFile("to")) << "nothing has the name";
  EXPECT_EQ(LookUp("to"), Entry::kMissing);
  EXPECT_EQ(LookUp("no-folder\\to"), Entry::kMissing);
  EXPECT_TRUE(RemoveFile("no-folder\\to"));
  std::filesystem::create_directory("folder");
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(RemoveFile("folder"));
  EXPECT_LT(GetTickCount64() - start, 1000u) << "a folder is no brief conflict";
  EXPECT_TRUE(std::filesystem::is_directory("folder"));
}

// Opens |path| with |share|, and closes it after |ms| milliseconds, as a
// reader that holds the file for a moment does.
std::thread HoldOpen(const std::string& path, DWORD share, DWORD ms) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  return std::thread([file, ms] {
    Sleep(ms);
    CloseHandle(file);
  });
}

// A reader that holds the file without sharing its deletion blocks it for a
// moment; one that shares it keeps the name until it closes the file. Either
// way the removal is true only once the name is gone.
TEST(FileWin32Test, RemoveFileWaitsOutAReaderForAMoment) {
  TempDir dir;
  for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}}) {
    SCOPED_TRACE(share);
    WriteFileText("a.credit", "x");
    std::thread reader = HoldOpen("a.credit", share, 300);
    EXPECT_TRUE(RemoveFile("a.credit"));
    EXPECT_EQ(LookUp("a.credit"), Entry::kMissing);
    reader.join();
  }
  WriteFileText("a.credit", "x");
  std::thread reader = HoldOpen("a.credit", FILE_SHARE_READ, 3000);
  EXPECT_FALSE(RemoveFile("a.credit")) << "held open for longer than a moment";
  reader.join();
  EXPECT_EQ(ReadFileText("a.credit"), "x");
}

// A folder at the name counts as taken, as a file does, and is no reason to
// give up the numbered names.
TEST(FileWin32Test, RenameNewAndRenameAsideNeverReplace) {
  TempDir dir;
  WriteFileText("p", "first");
  WriteFileText("taken", "there");
  const FolderLock lock;
  EXPECT_EQ(RenameNew(lock, "p", "taken"), CreateResult::kExists);
  std::filesystem::create_directory("p.damaged");
  EXPECT_EQ(RenameNew(lock, "p", "p.damaged"), CreateResult::kExists);
  EXPECT_EQ(ReadFileText("p"), "first");
  EXPECT_EQ(ReadFileText("taken"), "there");
  WriteFileText("p.damaged-1", "earlier");
  EXPECT_EQ(RenameAside(lock, "p", ".damaged"), "p.damaged-2");
  EXPECT_EQ(RenameNew(lock, "p", "q"), CreateResult::kFailed) << "nothing has the old name";
  EXPECT_EQ(RenameAside(lock, "p", ".damaged"), std::nullopt);
  EXPECT_EQ(ReadFileText("p.damaged-1"), "earlier");
  EXPECT_EQ(ReadFileText("p.damaged-2"), "first");
  EXPECT_EQ(FilesInFolder(), "p.damaged\np.damaged-1\np.damaged-2\ntaken\n");
}

// Ends a helper started by StartHelper.
void Kill(HANDLE helper) {
  // TerminateProcess returns before the process is gone. The wait lets its locks go before the
  // caller tries them, and the handle must stay open until then.
  TerminateProcess(helper, 9);
  WaitForSingleObject(helper, 10000);
  CloseHandle(helper);
}

TEST(FileWin32Test, LocksExcludeOtherProcessesAndLeaveTheLockedFileReplaceable) {
  TempDir dir;
  WriteFileText("a.zb", "1\n");
  std::unique_ptr<Lock> held = Lock::Take(7, Lock::Wait::kYes);
  ASSERT_NE(held, nullptr);
  const HANDLE same_slot = StartHelper(L"lock 7 same-slot");
  const HANDLE other_slot = StartHelper(L"lock 8 other-slot");
  ASSERT_NE(same_slot, nullptr);
  ASSERT_NE(other_slot, nullptr);
  EXPECT_TRUE(WaitForFile("other-slot", 10000)) << "another slot must not wait";
  EXPECT_FALSE(FileExists("same-slot")) << "the lock did not hold the other process";
  EXPECT_EQ(Lock::Take(7, Lock::Wait::kNo), nullptr) << "two locks of one process exclude";
  EXPECT_TRUE(ReplaceFile(*held, "a.zb", "2\n", Access::kOwnerOnly))
      << "a locked file must be replaceable";
  held.reset();
  EXPECT_TRUE(WaitForFile("same-slot", 10000));
  Kill(same_slot);
  Kill(other_slot);
  EXPECT_EQ(ReadFileText("a.zb"), "2\r\n");
}

TEST(FileWin32Test, KilledHolderBlocksNobody) {
  TempDir dir;
  const HANDLE holder = StartHelper(L"lock 0 folder.held");
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(WaitForFile("folder.held", 10000));
  EXPECT_EQ(Lock::Take(0, Lock::Wait::kNo), nullptr) << "held by the helper";
  Kill(holder);
  // FolderLock waits for its lock, so one still held would hang the test here. The temporary
  // object lets go at the end of this statement, which leaves the slot free for the Take below.
  EXPECT_TRUE(FolderLock().held());
  EXPECT_NE(Lock::Take(0, Lock::Wait::kNo), nullptr);
}

// A Windows program can neither remove the open lock file nor rename a
// copy over it; the lock then still bears the name.
TEST(FileWin32Test, TheOpenLockFileCannotBeRemovedOrReplaced) {
  TempDir dir;
  const std::unique_ptr<Lock> held = Lock::Take(7, Lock::Wait::kYes);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->StillNamed());
  EXPECT_FALSE(DeleteFileW(L"zelb.lock"));
  WriteFileText("copy", "");
  EXPECT_FALSE(MoveFileExW(L"copy", L"zelb.lock", MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(held->StillNamed());
  EXPECT_NE(Lock::Take(8, Lock::Wait::kNo), nullptr) << "the name check blocks no other take";
}

// A wait for a lock that another process holds for longer than a few
// seconds is told while it goes on, and its end once the lock is released.
TEST(FileWin32Test, ALongWaitForALockIsTold) {
  TempDir dir;
  OperatorLines lines;
  const HANDLE holder = StartHelper(L"lock 7 held");
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(WaitForFile("held", 10000));
  std::thread release([holder] {
    Sleep(1000 * kLongLockWaitSeconds + 700);
    Kill(holder);
  });
  std::unique_ptr<Lock> lock = Lock::Take(7, Lock::Wait::kYes, "account lock 12345");
  release.join();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lines.Take(),
            (std::vector<std::string>{"zelb.lock: waiting for the account lock 12345 for 5 s"}));
  lock.reset();
  const std::vector<std::string> granted = lines.Take();
  ASSERT_EQ(granted.size(), 1u);
  EXPECT_EQ(granted[0].rfind("zelb.lock: the account lock 12345 granted after ", 0), 0u)
      << granted[0];
}

}  // namespace
}  // namespace platform
