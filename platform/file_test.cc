/*
 * Tests the platform layer's file writes, locks, renames and removals against real files, by
 * relative names inside a fresh temporary folder per test. A test lays out entries, makes the
 * call, then compares content, permission bits and the number of entries left, so that a forgotten
 * temporary file shows up too. Faults that cannot be undone in a process, such as a file size
 * limit or a system call filter, are set up in a forked child, which reports through its exit code
 * while the parent inspects the folder. The lock order reaction and the table of guarded names are
 * process-wide settings, so small scope classes set them and put them back. Locks go through one
 * lock file in the folder: slot 0 is the folder lock, and other slots stand for accounts.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

// The entries of the working folder besides the lock file, which the
// writes' locks make.
size_t FilesInFolder() {
  size_t count = 0;
  // The iterator does not descend, so a subfolder counts as one entry whatever it holds. Symlinks
  // and leftover temporary files count as well, which is what the tests rely on.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename() != kLockFileName) ++count;
  }
  return count;
}

// Follows symlinks, and keeps just the permission bits. If stat fails, the zeroed struct makes the
// result 0, which matches none of the modes the tests expect.
mode_t ModeOf(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(FileTest, ReplaceFileWritesWholeFileWithItsAccess) {
  TempDir dir;
  // The old content is longer than the new, so writing over it in place without cutting the file
  // would leave a visible tail.
  WriteFileText("a.zb", "old content that is longer\n");
  const FolderLock lock;
  ASSERT_TRUE(ReplaceFile(lock, "a.zb", "new\n", Access::kOwnerOnly));
  EXPECT_EQ(ReadFileText("a.zb"), "new\n");
  EXPECT_EQ(ModeOf("a.zb"), 0600u);
  EXPECT_EQ(FilesInFolder(), 1u);
  EXPECT_FALSE(ReplaceFile(lock, "missing-folder/a.zb", "x", Access::kShared));
}

TEST(FileTest, WriteThatFailsHalfWayLeavesOldFileAndNoTemporary) {
  TempDir dir;
  WriteFileText("a.zb", "old\n");
  const pid_t child = fork();
  if (child == 0) {
    // Going over a file size limit raises SIGXFSZ, which kills a process by default. Ignored, it
    // lets the write return an error, which is the failure wanted here.
    signal(SIGXFSZ, SIG_IGN);
    // The limit of 1024 bytes lies far below the 100000 to be written, so the write can begin but
    // cannot finish.
    struct rlimit limit = {1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code is inverted: 0 means that the write was reported as failed. _exit skips
    // destructors, so the child does not clean up the temporary folder that the parent still has
    // to inspect.
    _exit(ReplaceFile(FolderLock(), "a.zb", std::string(100000, 'x'), Access::kOwnerOnly) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as done";
  EXPECT_EQ(ReadFileText("a.zb"), "old\n");
  EXPECT_EQ(FilesInFolder(), 1u);
}

// The file holds 3000 bytes and the limit is 4096, so an append of 2000 would end at 5000 with
// just 1096 bytes fitting. The append must leave none of those 1096 behind.
TEST(FileTest, AppendAcrossTheLimitFailsWholeAndKeepsTheFile) {
  TempDir dir;
  const std::string page(3000, 'p');
  WriteFileText("log.html", page);
  const pid_t child = fork();
  if (child == 0) {
    // Unlike the test above, SIGXFSZ keeps its default action here, so the child survives only if
    // Append itself avoids the signal or the oversized write.
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::unique_ptr<File> file = File::Open("log.html", File::Mode::kAppend);
    // A code of its own keeps a failed open apart from an append that went wrong, which gives 1.
    if (!file) _exit(100);
    // Fails whole instead of killing the process.
    _exit(file->Append(std::string(2000, 'x')) || file->Size() != 3000 ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // An exit code has meaning only for a child that exited, so this stops the test before the code
  // is read from one that was killed.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileText("log.html"), page);
  EXPECT_EQ(FilesInFolder(), 1u);
}

// Every way of opening a name refuses what is not a regular file, without
// blocking on a FIFO and without touching what a symlink points to.
TEST(FileTest, OnlyRegularFilesAreOpenedAndSymlinksAreNotFollowed) {
  TempDir dir;
  std::filesystem::create_directory("outside");
  WriteFileText("outside/target", "outside\n");
  std::filesystem::create_symlink("outside/target", "link.zb");
  std::filesystem::create_directory("folder.zb");
  // A plain open of a FIFO for reading waits for a writer, and there is none here, so an open
  // without care would hang the test.
  ASSERT_EQ(mkfifo("fifo.zb", 0600), 0);
  for (const std::string name : {"link.zb", "folder.zb", "fifo.zb"}) {
    SCOPED_TRACE(name);
    std::string contents;
    // The link's target is a regular file, so kOther shows that the name itself is judged and not
    // what it leads to.
    EXPECT_EQ(LookUp(name), Entry::kOther);
    Status read;
    EXPECT_EQ(ReadFile(name, 4096, &contents, false, &read), ReadResult::kUnreadable);
    EXPECT_EQ(read.ToString(), name + ": open: not a regular file");
    EXPECT_EQ(File::Open(name, File::Mode::kRead), nullptr);
    Status opened;
    EXPECT_EQ(File::Open(name, File::Mode::kAppend, Access::kShared, &opened), nullptr);
    EXPECT_EQ(opened.ToString(), name + ": open: not a regular file");
    EXPECT_EQ(File::Open(name, File::Mode::kUpdate), nullptr);
    EXPECT_EQ(File::Open(name, File::Mode::kReadWrite), nullptr);
    EXPECT_FALSE(CreateEmptyFile(name, Access::kShared));
    // The answer is kExists and not a failure: for a creation, an entry of another kind still
    // means that the name is taken.
    EXPECT_EQ(CreateNewFile(FolderLock(), name, "new\n", Access::kOwnerOnly),
              CreateResult::kExists);
  }
  EXPECT_EQ(ReadFileText("outside/target"), "outside\n");
  // The four are "outside", "link.zb", "folder.zb" and "fifo.zb"; the target inside "outside" is
  // not counted.
  EXPECT_EQ(FilesInFolder(), 4u) << "a temporary file was left";
}

// The limit is inclusive: 5000 bytes are refused under a limit of 4096 and read whole under a
// limit of 5000. A file that is too large counts as unreadable, not as missing, so that a caller
// cannot take it for an absent one.
TEST(FileTest, ReadFileIsBounded) {
  TempDir dir;
  WriteFileText("a.zb", std::string(5000, '1'));
  std::string contents;
  Status status;
  EXPECT_EQ(ReadFile("a.zb", 4096, &contents, false, &status), ReadResult::kUnreadable);
  EXPECT_EQ(status.ToString(), "a.zb: read: larger than allowed");
  EXPECT_FALSE(status.missing());
  EXPECT_EQ(ReadFile("a.zb", 5000, &contents), ReadResult::kRead);
  EXPECT_EQ(contents.size(), 5000u);
  // The same status object is passed again, and must now tell of this call instead of the earlier
  // refusal.
  EXPECT_EQ(ReadFile("none.zb", 4096, &contents, false, &status), ReadResult::kMissing);
  EXPECT_TRUE(status.missing());
  EXPECT_EQ(status.ToString(), "none.zb: open: No such file or directory");
}

TEST(FileTest, ModesDoNotFollowTheUmask) {
  TempDir dir;
  // With a umask of 0 the kernel removes no bits from a requested mode, so a file created too
  // openly shows it. It is set before the folder lock is taken, because that makes the lock file,
  // whose mode is checked below as well.
  const mode_t old_umask = umask(0);
  const FolderLock lock;
  EXPECT_TRUE(ReplaceFile(lock, "shared", "x\n", Access::kShared));
  EXPECT_TRUE(ReplaceFile(lock, "private", "x\n", Access::kOwnerOnly));
  EXPECT_EQ(CreateNewFile(lock, "new.zb", "x\n", Access::kOwnerOnly), CreateResult::kCreated);
  EXPECT_TRUE(CreateEmptyFile("empty", Access::kShared));
  // No access is given here, so this checks the default, which comes out as 0644 below. It also
  // shows that kAppend creates a file that is not there.
  EXPECT_NE(File::Open("appended", File::Mode::kAppend), nullptr);
  // A slot other than the folder lock's, and a take that does not wait, so it succeeds although
  // the folder lock is held.
  EXPECT_NE(Lock::Take(1, Lock::Wait::kNo), nullptr);
  // The umask belongs to the whole process and would reach later tests. The modes are already
  // stored with the files, so the checks can follow.
  umask(old_umask);
  EXPECT_EQ(ModeOf(kLockFileName), 0600u);
  EXPECT_EQ(ModeOf("shared"), 0644u);
  EXPECT_EQ(ModeOf("private"), 0600u);
  EXPECT_EQ(ModeOf("new.zb"), 0600u);
  EXPECT_EQ(ModeOf("empty"), 0644u);
  EXPECT_EQ(ModeOf("appended"), 0644u);
}

// The one temporary name is reused: a stale file or symlink left there by a
// killed program is removed, never written through.
TEST(FileTest, ReplacementReusesOneTemporaryNameAndCommitsOnlyWhenAsked) {
  TempDir dir;
  WriteFileText("outside", "outside\n");
  WriteFileText("a.zb", "old\n");
  // A write that opened the temporary name as it stands would go through this link and overwrite
  // "outside".
  std::filesystem::create_symlink("outside", std::string("a.zb") + kTemporarySuffix);
  const FolderLock lock;
  {
    // The inner scope ends without a Commit, so the destructor has to discard the prepared content
    // and its temporary file.
    const std::unique_ptr<Replacement> abandoned =
        Replacement::Write(lock, "a.zb", "abandoned\n", Access::kOwnerOnly);
    ASSERT_NE(abandoned, nullptr);
  }
  EXPECT_EQ(ReadFileText("a.zb"), "old\n");
  EXPECT_EQ(ReadFileText("outside"), "outside\n");
  // Just "outside" and "a.zb" remain: both the planted symlink and the abandoned temporary file
  // are gone.
  EXPECT_EQ(FilesInFolder(), 2u);
  const std::unique_ptr<Replacement> replacement =
      Replacement::Write(lock, "a.zb", "new\n", Access::kOwnerOnly);
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(ReadFileText("a.zb"), "old\n") << "visible before Commit";
  EXPECT_TRUE(replacement->Commit());
  EXPECT_EQ(ReadFileText("a.zb"), "new\n");
  EXPECT_EQ(FilesInFolder(), 2u);
}

TEST(FileTest, CreateNewFileNeverReplaces) {
  TempDir dir;
  const FolderLock lock;
  EXPECT_EQ(CreateNewFile(lock, "n.zb", "first\n", Access::kOwnerOnly), CreateResult::kCreated);
  EXPECT_EQ(ModeOf("n.zb"), 0600u);
  EXPECT_EQ(CreateNewFile(lock, "n.zb", "second\n", Access::kOwnerOnly), CreateResult::kExists);
  EXPECT_EQ(ReadFileText("n.zb"), "first\n");
  // The refused second creation must also clear away whatever it prepared.
  EXPECT_EQ(FilesInFolder(), 1u);
}

// A child process that takes the lock of |slot|, waiting for it, then
// creates |done| and waits to be killed. Forked before the parent takes a
// lock, so that it shares no open lock file with it.
pid_t LockInChild(uint64_t slot, int go, const std::string& done) {
  const pid_t child = fork();
  if (child != 0) return child;
  char byte;
  // Blocks until the parent has written to the pipe, which it does once it holds its own lock. One
  // byte is read, so that two children sharing the pipe are both let go by two bytes.
  if (read(go, &byte, 1) != 1) _exit(2);
  const std::unique_ptr<Lock> lock = Lock::Take(slot, Lock::Wait::kYes);
  if (!lock) _exit(1);
  // Made after the lock is taken, so the file's existence tells the parent that this child holds
  // its slot.
  WriteFileText(done, "");
  pause();
  _exit(0);
}

TEST(FileTest, LocksExcludeEveryOtherHolderOfTheirSlotAndDieWithTheProcess) {
  TempDir dir;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // Both children are forked first and wait on the pipe, so the parent is sure to get slot 7
  // before the child that wants it.
  const pid_t same_slot = LockInChild(7, go[0], "same-slot");
  const pid_t other_slot = LockInChild(8, go[0], "other-slot");
  std::unique_ptr<Lock> held = Lock::Take(7, Lock::Wait::kYes);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(write(go[1], "xx", 2), 2);
  // Gives both children time to try. The child on slot 8 should be through by then, while the one
  // on slot 7 should still be waiting.
  usleep(200 * 1000);
  EXPECT_TRUE(FileExists("other-slot")) << "another slot must not wait";
  EXPECT_FALSE(FileExists("same-slot")) << "the lock did not hold the other process";
  // Two locks of one process exclude each other too.
  EXPECT_EQ(Lock::Take(7, Lock::Wait::kNo), nullptr);
  held.reset();
  // Polls for at most 100 times 20 ms, about two seconds, since the waiting child wakes some time
  // after the release.
  for (int i = 0; i < 100 && !FileExists("same-slot"); ++i) usleep(20 * 1000);
  EXPECT_TRUE(FileExists("same-slot"));
  EXPECT_EQ(Lock::Take(7, Lock::Wait::kNo), nullptr) << "held by the child now";
  // A killed holder blocks nobody.
  kill(same_slot, SIGKILL);
  kill(other_slot, SIGKILL);
  // Sending the signal does not wait for the death. Once the children are reaped, their files are
  // closed and their locks gone, so the takes below cannot come too early.
  waitpid(same_slot, nullptr, 0);
  waitpid(other_slot, nullptr, 0);
  EXPECT_NE(Lock::Take(7, Lock::Wait::kNo), nullptr);
  EXPECT_NE(Lock::Take(8, Lock::Wait::kNo), nullptr);
}

TEST(FileTest, LockFileThatIsNoRegularFileGivesNoLock) {
  TempDir dir;
  std::filesystem::create_directory("outside");
  for (const std::string kind : {"symlink", "folder", "fifo"}) {
    SCOPED_TRACE(kind);
    // Clears what the round before left at the lock file's name. For a symlink this removes the
    // link and not its target.
    std::filesystem::remove_all(kLockFileName);
    WriteFileText("outside/target", "outside\n");
    if (kind == "symlink") std::filesystem::create_symlink("outside/target", kLockFileName);
    if (kind == "folder") std::filesystem::create_directory(kLockFileName);
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(kLockFileName, 0600), 0);
    }
    // Even a take that is willing to wait must come back at once with nothing: waiting is for a
    // busy lock, not for an unusable lock file.
    EXPECT_EQ(Lock::Take(0, Lock::Wait::kYes), nullptr);
    // The constructor cannot return a failure, so the object exists without the lock, and held()
    // and status() have to be asked.
    const FolderLock lock;
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.status().ToString(), std::string(kLockFileName) + ": open: not a regular file");
    EXPECT_EQ(ReadFileText("outside/target"), "outside\n");
  }
}

// Waiting takes that break the lock order: the first lock held, the second
// wanted, and the line that tells of it.
struct OrderFault {
  uint64_t held_slot;
  const char* held_name;
  uint64_t wanted_slot;
  const char* wanted_name;
  const char* message;
};
// The faults are the folder lock wanted twice, an account lock wanted after the folder lock, and a
// second account lock wanted after a first. An account lock followed by the folder lock is the
// permitted order and is therefore not in the table.
const OrderFault kOrderFaults[] = {
    {0, "", 0, "", "lock order: folder lock wanted while folder lock is held"},
    {0, "", 7, "account lock 12345",
     "lock order: account lock 12345 wanted while folder lock is held"},
    {7, "account lock 12345", 8, "account lock 12346",
     "lock order: account lock 12346 wanted while account lock 12345 is held"},
};

TEST(FileTest, TestProgramsAbortOnALockTakenOutOfOrder) {
  TempDir dir;
  for (const OrderFault& fault : kOrderFaults) {
    SCOPED_TRACE(fault.message);
    // The statement runs in a child process, so the abort does not end the test program. The
    // message is matched as a pattern against what the child printed.
    EXPECT_DEATH(
        {
          const std::unique_ptr<Lock> held =
              Lock::Take(fault.held_slot, Lock::Wait::kYes, fault.held_name);
          if (held) Lock::Take(fault.wanted_slot, Lock::Wait::kYes, fault.wanted_name);
        },
        fault.message);
  }
  // The same rule must reach FolderLock, which takes its lock in the constructor and not through a
  // visible call to Lock::Take.
  EXPECT_DEATH(
      {
        const FolderLock outer;
        const FolderLock inner;
      },
      "lock order: folder lock wanted while folder lock is held");
}

// Off for one test: the products' refusal.
class LockOrderRefused {
 public:
  LockOrderRefused() { AbortOnLockOrderFault(false); }
  // The setting is process-wide, so aborting is turned back on here even when an assertion leaves
  // the test early.
  ~LockOrderRefused() { AbortOnLockOrderFault(true); }
};

TEST(FileTest, LockTakenOutOfOrderIsRefusedWithALineAndTheOrderKeptIsNot) {
  TempDir dir;
  const LockOrderRefused refused;
  for (const OrderFault& fault : kOrderFaults) {
    SCOPED_TRACE(fault.message);
    std::unique_ptr<Lock> held = Lock::Take(fault.held_slot, Lock::Wait::kYes, fault.held_name);
    ASSERT_NE(held, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Lock::Take(fault.wanted_slot, Lock::Wait::kYes, fault.wanted_name), nullptr);
    // This take stands between the capture and its comparison, so the exact match below also
    // proves that it printed nothing. It does not wait and so cannot be part of a deadlock, which
    // is why the order does not bind it.
    EXPECT_NE(Lock::Take(9, Lock::Wait::kNo), nullptr) << "a lock that never waits";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("zelb: ") + fault.message + "\n");
    // The wanted slot can be had only after this: in the first row it is the very slot being held,
    // and in the others the order forbids it.
    held.reset();
    EXPECT_NE(Lock::Take(fault.wanted_slot, Lock::Wait::kYes), nullptr)
        << "a released lock leaves nothing in the order";
  }
  {
    const FolderLock outer;
    ASSERT_TRUE(outer.held());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FolderLock().held());
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  }
  const std::unique_ptr<Lock> account = Lock::Take(7, Lock::Wait::kYes);
  ASSERT_NE(account, nullptr);
  EXPECT_TRUE(FolderLock().held()) << "the folder lock after an account's lock";
}

// The tests' table of written names: lock 7 guards "a.zb", and no other
// name is known.
std::optional<uint64_t> TestNameGuard(const std::string& path) {
  // The number is the slot that must be held to write the name. Names without an answer, such as
  // "b" and "c" below, raise no objection in the guarded writes under lock 7.
  if (path == "a.zb") return 7;
  return std::nullopt;
}

// The tests' table set for one test.
class NamesGuarded {
 public:
  NamesGuarded() { SetNameGuard(&TestNameGuard); }
  // Clears the process-wide table, so that later tests can write "a.zb" under the folder lock
  // again.
  ~NamesGuarded() { SetNameGuard(nullptr); }
};

// Each write that takes the lock held, of the guarded name "a.zb": whether
// it is done. Every one finds "a.zb" (unless it |creates| it) and "b".
struct GuardedWrite {
  const char* what;
  // When true, "a.zb" must be absent beforehand, since the write would otherwise fail because the
  // name is taken and not because of the lock.
  bool creates;
  std::function<bool(Guard)> write;
};
// Each row turns its call's own kind of result into one bool. "a.zb" is the old name in some
// renames and the new name in others, so a check of one side alone would be noticed.
const GuardedWrite kGuardedWrites[] = {
    {"Replacement::Write", false,
     [](Guard guard) {
       // The replacement is dropped without a Commit, so the refusal has to come when the content
       // is prepared, not when it is made visible.
       return Replacement::Write(guard, "a.zb", "new\n", Access::kOwnerOnly) != nullptr;
     }},
    {"ReplaceFile", false,
     [](Guard guard) { return ReplaceFile(guard, "a.zb", "new\n", Access::kOwnerOnly).ok(); }},
    {"CreateNewFile", true,
     [](Guard guard) {
       return CreateNewFile(guard, "a.zb", "new\n", Access::kOwnerOnly) == CreateResult::kCreated;
     }},
    {"RenameNew from it", false,
     [](Guard guard) { return RenameNew(guard, "a.zb", "c") == CreateResult::kCreated; }},
    {"RenameNew to it", true,
     [](Guard guard) { return RenameNew(guard, "b", "a.zb") == CreateResult::kCreated; }},
    {"RenameAside", false,
     [](Guard guard) { return RenameAside(guard, "a.zb", ".x").has_value(); }},
    {"RenameDurably over it", false,
     [](Guard guard) { return RenameDurably(guard, "b", "a.zb").ok(); }},
};

// A write given a lock other than the one that guards its name is refused
// in the products with one line, and changes nothing; the right lock writes.
TEST(FileTest, WriteUnderALockThatDoesNotGuardTheNameIsRefused) {
  const NamesGuarded guarded;
  const LockOrderRefused refused;
  for (const GuardedWrite& guarded_write : kGuardedWrites) {
    SCOPED_TRACE(guarded_write.what);
    TempDir dir;
    if (!guarded_write.creates) WriteFileText("a.zb", "old\n");
    WriteFileText("b", "b\n");
    {
      const FolderLock folder_lock;
      ASSERT_TRUE(folder_lock.held());
      testing::internal::CaptureStderr();
      EXPECT_FALSE(guarded_write.write(folder_lock));
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "zelb: lock guard: a.zb written under folder lock, not lock 7\n");
      // A second folder lock breaks the lock order and is refused, which yields a lock object that
      // is not held. It is made before the capture starts, so its own order message does not mix
      // with the guard's.
      const FolderLock not_held;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(guarded_write.write(not_held));
      EXPECT_NE(testing::internal::GetCapturedStderr().find(
                    " written under a folder lock that is not held\n"),
                std::string::npos);
    }
    // Where the write creates "a.zb", just "b" may be there, which gives 1. Otherwise both files
    // are there, which gives 2.
    EXPECT_EQ(FilesInFolder(), guarded_write.creates ? 1u : 2u) << "something was written";
    EXPECT_EQ(ReadFileText("b"), "b\n");
    if (!guarded_write.creates) {
      EXPECT_EQ(ReadFileText("a.zb"), "old\n");
    }
    // The folder lock was released at the end of the block above. Waiting for an account lock
    // while holding it would be refused as out of order.
    const std::unique_ptr<Lock> guarding = Lock::Take(7, Lock::Wait::kYes, "account lock 12345");
    ASSERT_NE(guarding, nullptr);
    // The same write now succeeds, which shows that the refusals came from the lock and not from
    // the write itself.
    EXPECT_TRUE(guarded_write.write(*guarding));
  }
}

TEST(FileTest, TestProgramsAbortOnAWriteUnderTheWrongLock) {
  TempDir dir;
  // The table is set inside the statement that dies, so it exists in the child process alone and
  // the parent has nothing to undo.
  EXPECT_DEATH(
      {
        SetNameGuard(&TestNameGuard);
        const std::unique_ptr<Lock> other = Lock::Take(8, Lock::Wait::kYes, "account lock 12346");
        if (other) ReplaceFile(*other, "a.zb", "new\n", Access::kOwnerOnly);
      },
      "lock guard: a.zb written under account lock 12346, not lock 7");
}

// A lock on a lock file that lost its name excludes nobody who takes the
// lock now: its holder makes no change visible, and a new take locks the
// file that bears the name.
TEST(FileTest, ALockWhoseFileLostItsNameMakesNoChange) {
  const struct {
    const char* what;
    std::function<void()> take_the_name;
  } cases[] = {
      {"removed", [] { std::filesystem::remove(kLockFileName); }},
      {"replaced",
       [] {
         // The copy has the same bytes and takes the same name, yet is a different file. A check
         // that the name exists, or a comparison of content, would not notice the change.
         std::filesystem::copy_file(kLockFileName, "copy");
         std::filesystem::rename("copy", kLockFileName);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileText("a.zb", "old\n");
    WriteFileText("b.zb", "b\n");
    const std::unique_ptr<Lock> held = Lock::Take(7, Lock::Wait::kYes);
    ASSERT_NE(held, nullptr);
    // Prepared while the lock is still good, so that Commit has to check the lock again instead of
    // trusting the check made at Write.
    const std::unique_ptr<Replacement> prepared =
        Replacement::Write(*held, "a.zb", "prepared\n", Access::kOwnerOnly);
    ASSERT_NE(prepared, nullptr);
    c.take_the_name();
    const std::string lost = "zelb.lock was removed or replaced";
    EXPECT_EQ(held->StillNamed().cause(), lost);
    EXPECT_EQ(prepared->Commit().cause(), lost);
    EXPECT_EQ(ReplaceFile(*held, "a.zb", "new\n", Access::kOwnerOnly).cause(), lost);
    EXPECT_EQ(CreateNewFile(*held, "n.zb", "new\n", Access::kOwnerOnly), CreateResult::kFailed);
    EXPECT_EQ(RenameNew(*held, "b.zb", "c.zb"), CreateResult::kFailed);
    EXPECT_EQ(RemoveFile(*held, "b.zb").cause(), lost);
    EXPECT_EQ(ReadFileText("a.zb"), "old\n");
    EXPECT_EQ(ReadFileText("b.zb"), "b\n");
    EXPECT_FALSE(FileExists("n.zb"));
    // The old lock is still alive here. The take succeeds because it locks the file now bearing
    // the name, freshly made in the first case and the copy in the second.
    const std::unique_ptr<Lock> anew = Lock::Take(7, Lock::Wait::kNo);
    ASSERT_NE(anew, nullptr) << "the lock on the named file is free";
    EXPECT_TRUE(anew->StillNamed());
    EXPECT_TRUE(ReplaceFile(*anew, "a.zb", "new\n", Access::kOwnerOnly));
  }
}

TEST(FileTest, FolderLockKeepsOneNoteWhole) {
  TempDir dir;
  FolderLock lock;
  ASSERT_TRUE(lock.held());
  EXPECT_EQ(lock.ReadNote(), "") << "a new lock file holds no note";
  EXPECT_TRUE(lock.WriteNote("a longer first note"));
  EXPECT_EQ(lock.ReadNote(), "a longer first note");
  EXPECT_TRUE(lock.WriteNote("second"));
  EXPECT_EQ(lock.ReadNote(), "second") << "nothing of the longer note is left";
  // One byte over the maximum is refused outright, not shortened, and the note already stored
  // stays readable.
  EXPECT_FALSE(lock.WriteNote(std::string(FolderLock::kMaxNote + 1, 'x')));
  EXPECT_EQ(lock.ReadNote(), "second");
  EXPECT_TRUE(lock.WriteNote(""));
  EXPECT_EQ(lock.ReadNote(), "");
  // A note torn by a killed writer is no note, nor a part of one.
  ASSERT_TRUE(lock.WriteNote("third"));
  // Changing the file's length from outside stands in for an interrupted write. ReadNote must
  // notice that the stored note is not whole and answer as if there were none.
  std::filesystem::resize_file(kLockFileName, 10);
  EXPECT_EQ(lock.ReadNote(), "");
}

TEST(FileTest, UpdateWritesAndReadsWhereAsked) {
  TempDir dir;
  // Unlike kAppend, kUpdate does not create the file.
  EXPECT_EQ(File::Open("none.html", File::Mode::kUpdate), nullptr);
  EXPECT_FALSE(FileExists("none.html"));
  WriteFileText("log.html", "0123456789");
  const std::unique_ptr<File> file = File::Open("log.html", File::Mode::kUpdate);
  ASSERT_NE(file, nullptr);
  // Writing five bytes at offset 8 of a ten-byte file replaces the last two and adds three, giving
  // 13 bytes. The next write changes one byte and must not shorten the file.
  EXPECT_TRUE(file->WriteAt(8, "ab\ncd"));
  EXPECT_TRUE(file->WriteAt(1, "x"));
  EXPECT_EQ(ReadFileText("log.html"), "0x234567ab\ncd");
  char buffer[8] = {};
  // From offset 9 to the end at 13 there are four bytes, so a short count is returned although the
  // buffer has room for eight. Reading at 13 itself gives 0, the end of the file.
  EXPECT_EQ(file->ReadAt(9, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "b\ncd");
  EXPECT_EQ(file->ReadAt(13, buffer, sizeof buffer), 0);
  // Positioned reads and writes leave the reading position alone.
  EXPECT_EQ(file->Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "0x2");
}

TEST(FileTest, PositionedWriteAcrossTheLimitFailsInsteadOfKilling) {
  TempDir dir;
  WriteFileText("log.html", std::string(3000, 'p'));
  const pid_t child = fork();
  if (child == 0) {
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::unique_ptr<File> file = File::Open("log.html", File::Mode::kUpdate);
    // The write would reach from 2990 to 4990, past the limit of 4096, so 1106 bytes fit. Unlike
    // Append, WriteAt does not restore the file, hence the size of 4096 that the parent expects.
    _exit(file && !file->WriteAt(2990, std::string(2000, 'x')) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write was reported as done";
  // What fitted was written: the caller mends the file.
  EXPECT_EQ(std::filesystem::file_size("log.html"), 4096u);
}

TEST(FileTest, CreateNewFileWritesBytesAsTheyAre) {
  TempDir dir;
  // The length is given because the bytes include a zero: built from the bare literal, the string
  // would stop after five bytes.
  const std::string bytes("\xFF\xD8\n\r\n\0\xFF\xD9", 8);
  EXPECT_EQ(CreateNewFile(FolderLock(), "image.jpg", bytes, Access::kShared, /*text=*/false),
            CreateResult::kCreated);
  EXPECT_EQ(ReadFileText("image.jpg"), bytes);
  EXPECT_EQ(ModeOf("image.jpg"), 0644u);
}

// The kinds of entry that may stand at a name: each counts as taken.
void MakeEntry(const std::string& kind, const std::string& name) {
  if (kind == "file") WriteFileText(name, "there\n");
  // The link's target does not exist, so a check that follows links would wrongly find the name
  // free.
  if (kind == "symlink") std::filesystem::create_symlink("nowhere", name);
  if (kind == "folder") std::filesystem::create_directory(name);
}

TEST(FileTest, RenameNewRenamesOnlyToAFreeName) {
  TempDir dir;
  WriteFileText("d", "deposit\n");
  const FolderLock lock;
  EXPECT_EQ(RenameNew(lock, "d", "d.x"), CreateResult::kCreated);
  EXPECT_EQ(ReadFileText("d.x"), "deposit\n");
  EXPECT_EQ(LookUp("d"), Entry::kMissing);
  // The missing source must be reported as a failure, distinct from kExists, which speaks of the
  // new name.
  EXPECT_EQ(RenameNew(lock, "d", "d.y"), CreateResult::kFailed) << "nothing had the old name";
  EXPECT_EQ(LookUp("d.y"), Entry::kMissing);
  for (const std::string kind : {"file", "symlink", "folder"}) {
    SCOPED_TRACE(kind);
    MakeEntry(kind, "taken");
    EXPECT_EQ(RenameNew(lock, "d.x", "taken"), CreateResult::kExists);
    EXPECT_EQ(ReadFileText("d.x"), "deposit\n");
    EXPECT_EQ(LookUp("taken"), kind == "file" ? Entry::kRegularFile : Entry::kOther);
    if (kind == "file") {
      EXPECT_EQ(ReadFileText("taken"), "there\n");
    }
    std::filesystem::remove_all("taken");
  }
}

// Makes the system calls |failing| fail with their error in this process
// from now on, as a disk without them does.
bool FailSystemCalls(const std::vector<std::pair<long, int>>& failing) {
  // The filter first loads the number of the system call being made, which the comparisons added
  // below then test in turn.
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr))};
  for (const auto& [number, error] : failing) {
    // On a match the next instruction runs and returns the error; otherwise one instruction is
    // skipped, leading to the next comparison. One failing call thus makes four instructions:
    // load, compare, error, allow.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(number), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<__u32>(error)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  // This only points at the vector's data, so the vector must not change or go away until prctl
  // has handed the filter to the kernel.
  const sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
  // An unprivileged process may install a filter only after giving up new privileges, so this call
  // comes first. An installed filter cannot be taken off again, which is why the tests use this in
  // forked children.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Disks without RENAME_NOREPLACE (a hard link and a removal then), and
// without hard links either (FAT, exFAT: the name checked free).
TEST(FileTest, RenameNewWithoutTheOneStepRename) {
  const std::vector<std::pair<long, int>> no_rename = {{SYS_renameat2, EINVAL}};
  const std::vector<std::pair<long, int>> no_links = {
      {SYS_renameat2, EINVAL}, {SYS_link, EPERM}, {SYS_linkat, EPERM}};
  for (const auto& failing : {no_rename, no_links}) {
    SCOPED_TRACE(failing.size());
    TempDir dir;
    WriteFileText("a", "a\n");
    WriteFileText("b", "b\n");
    WriteFileText("taken", "there\n");
    const pid_t child = fork();
    if (child == 0) {
      const FolderLock lock;
      if (!FailSystemCalls(failing)) _exit(100);
      // Packs two results into one exit code, which stays unambiguous while the second value is
      // below 3. The parent builds the expected code by the same formula.
      _exit(static_cast<int>(RenameNew(lock, "a", "free")) * 3 +
            static_cast<int>(RenameNew(lock, "b", "taken")));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(CreateResult::kCreated) * 3 +
                                       static_cast<int>(CreateResult::kExists));
    EXPECT_EQ(ReadFileText("free"), "a\n");
    EXPECT_EQ(LookUp("a"), Entry::kMissing) << "the old name was kept too";
    EXPECT_EQ(ReadFileText("b"), "b\n");
    EXPECT_EQ(ReadFileText("taken"), "there\n");
  }
}

// A rewrite or a creation whose last rename fails leaves the folder as it
// was: no temporary file, the old content, no new name.
TEST(FileTest, FailedRenameLeavesNoTemporary) {
  TempDir dir;
  WriteFileText("a.zb", "old\n");
  const pid_t child = fork();
  if (child == 0) {
    // The three rename calls fail, so it does not matter which one the code uses. Links still
    // work, so a creation that took EIO as a sign to fall back on a link would succeed and be
    // caught here. Removal also works, which the cleanup needs.
    if (!FailSystemCalls({{SYS_rename, EIO}, {SYS_renameat, EIO}, {SYS_renameat2, EIO}})) {
      _exit(100);
    }
    const FolderLock lock;
    const Status replaced = ReplaceFile(lock, "a.zb", "new\n", Access::kOwnerOnly);
    Status create_status;
    const CreateResult created =
        CreateNewFile(lock, "n.zb", "new\n", Access::kOwnerOnly, true, &create_status);
    // The cause names the file the caller asked for, not its temporary.
    if (replaced.ToString() != "a.zb: replace: Input/output error") _exit(2);
    if (create_status.ToString() != "n.zb: create: Input/output error") _exit(3);
    _exit(created != CreateResult::kFailed ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed rename was reported as done";
  EXPECT_EQ(ReadFileText("a.zb"), "old\n");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST(FileTest, RenameAsideTakesTheFirstFreeNumberedName) {
  TempDir dir;
  WriteFileText("outside", "outside\n");
  WriteFileText("p.damaged", "earlier\n");
  std::filesystem::create_symlink("outside", "p.damaged-1");
  std::filesystem::create_directory("p.damaged-2");
  WriteFileText("p", "first\n");
  const FolderLock lock;
  // The plain name, "-1" and "-2" are taken by a file, a symlink and a folder, so 3 is the first
  // free number. The next call finds that one taken too and gets 4.
  EXPECT_EQ(RenameAside(lock, "p", ".damaged"), "p.damaged-3");
  WriteFileText("p", "second\n");
  EXPECT_EQ(RenameAside(lock, "p", ".damaged"), "p.damaged-4");
  WriteFileText("q", "other\n");
  // Numbers are counted for each name on its own, so "q" starts with the plain suffix.
  EXPECT_EQ(RenameAside(lock, "q", ".damaged"), "q.damaged");
  EXPECT_EQ(LookUp("p"), Entry::kMissing);
  EXPECT_EQ(ReadFileText("p.damaged"), "earlier\n");
  EXPECT_EQ(ReadFileText("outside"), "outside\n");
  EXPECT_TRUE(std::filesystem::is_symlink("p.damaged-1"));
  EXPECT_TRUE(std::filesystem::is_directory("p.damaged-2"));
  EXPECT_EQ(ReadFileText("p.damaged-3"), "first\n");
  EXPECT_EQ(ReadFileText("p.damaged-4"), "second\n");
  EXPECT_EQ(ReadFileText("q.damaged"), "other\n");
  EXPECT_EQ(RenameAside(lock, "none", ".damaged"), std::nullopt);
  // The seven are "outside", "p.damaged", its numbered names 1 to 4, and "q.damaged".
  EXPECT_EQ(FilesInFolder(), 7u);
}

TEST(FileTest, RenameAsideGivesUpWhenEveryNameItTriesIsTaken) {
  TempDir dir;
  CreateEmptyFile("p.x", Access::kShared);
  // The plain "p.x" counts as the first of the names tried, so the numbers stop at kMostAsideNames
  // - 1. With "p" itself that leaves kMostAsideNames + 1 files.
  for (int n = 1; n < kMostAsideNames; ++n) {
    CreateEmptyFile("p.x-" + std::to_string(n), Access::kShared);
  }
  WriteFileText("p", "kept\n");
  Status status;
  EXPECT_EQ(RenameAside(FolderLock(), "p", ".x", &status), std::nullopt);
  EXPECT_EQ(status.ToString(), "p: rename: no free name to set it aside");
  EXPECT_EQ(ReadFileText("p"), "kept\n");
  EXPECT_EQ(FilesInFolder(), static_cast<size_t>(kMostAsideNames) + 1);
}

TEST(FileTest, RemoveFileIsTrueOnceNothingHasTheName) {
  TempDir dir;
  WriteFileText("a.credit", "x\n");
  // Removing a name needs write permission on the folder, not on the file, so a read-only file
  // must still go.
  ASSERT_EQ(chmod("a.credit", 0400), 0);
  std::filesystem::create_directory("folder");
  std::filesystem::create_symlink("a.credit", "link");
  EXPECT_TRUE(RemoveFile("link"));
  EXPECT_EQ(LookUp("a.credit"), Entry::kRegularFile) << "the symlink was followed";
  EXPECT_TRUE(RemoveFile("a.credit"));
  EXPECT_EQ(LookUp("a.credit"), Entry::kMissing);
  EXPECT_TRUE(RemoveFile("a.credit")) << "nothing had the name";
  // A missing folder also means that nothing has the name, so this is a success like the line
  // above it.
  EXPECT_TRUE(RemoveFile("no-folder/a.credit"));
  EXPECT_EQ(RemoveFile("folder").ToString(), "folder: remove: Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory("folder"));
}

}  // namespace
}  // namespace platform
