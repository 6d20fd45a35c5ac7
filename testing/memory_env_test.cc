/*
 * Exercises an in-memory file environment through the platform calls for files, folders and locks.
 * The fixture installs it for the length of a test; the tests set up files on it directly, act
 * through the platform layer, then compare contents, error texts and call counts. Power loss,
 * failed or short writes and a stop are brought on by calls to the environment itself.
 */
#include "testing/memory_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace testing_support {
namespace {

using platform::File;
using platform::Lock;
using platform::Status;
using Call = MemoryEnv::Call;

constexpr char kFull[] = "No space left on device";

class MemoryEnvTest : public ::testing::Test {
 protected:
  // Declared before scope_, which is given its address: members are destroyed in reverse order, so
  // the environment outlives the scope.
  MemoryEnv env_{100};
  platform::ScopedEnvForTesting scope_{&env_};
};

TEST_F(MemoryEnvTest, APowerLossKeepsWhatWasFlushedOnly) {
  env_.PutFile("kept", "old");
  std::unique_ptr<File> synced = File::Open("kept", File::Mode::kAppend);
  ASSERT_TRUE(synced);
  ASSERT_TRUE(synced->Append("+synced"));
  ASSERT_TRUE(synced->Sync());
  ASSERT_TRUE(synced->Append("+lost"));
  {
    // Taking the lock leaves a file behind, which is why zelb.lock is among the names at the end
    // of the test.
    const std::unique_ptr<Lock> lock = Lock::Take(7, Lock::Wait::kNo);
    ASSERT_TRUE(lock);
    ASSERT_TRUE(platform::ReplaceFile(*lock, "replaced", "new", platform::Access::kShared));
  }
  env_.PutFile("moved", "m");
  ASSERT_TRUE(platform::RenameFile("moved", "moved-to"));
  ASSERT_TRUE(platform::CreateEmptyFile("created", platform::Access::kShared));
  EXPECT_EQ(env_.Content("kept"), "old+synced+lost");

  // PutFile's content counts as flushed already, Sync covers the bytes appended before it, and
  // ReplaceFile needs no further call to survive.
  env_.Crash();
  EXPECT_EQ(env_.Content("kept"), "old+synced");
  EXPECT_EQ(env_.Content("replaced"), "new");
  // The rename and the creation were never flushed to the folder.
  EXPECT_EQ(env_.Content("moved"), "m");
  EXPECT_FALSE(env_.Content("moved-to"));
  EXPECT_FALSE(env_.Content("created"));
  // The file opened before the loss is closed for good.
  EXPECT_FALSE(synced->Append("x"));
  // A folder flush makes the rename before it durable too.
  ASSERT_TRUE(platform::RenameFile("moved", "moved-to"));
  // The removal is the folder flush meant above: after the second loss neither the old name of the
  // rename nor the removed file comes back.
  ASSERT_TRUE(platform::RemoveFile("replaced"));
  env_.Crash();
  EXPECT_EQ(env_.Names(), (std::vector<std::string>{"kept", "moved-to", "zelb.lock"}));
}

TEST_F(MemoryEnvTest, ALockExcludesAnotherOpenUntilReleased) {
  std::unique_ptr<Lock> first = Lock::Take(3, Lock::Wait::kNo);
  ASSERT_TRUE(first);
  Status status;
  EXPECT_FALSE(Lock::Take(3, Lock::Wait::kNo, "", &status));
  EXPECT_EQ(status.ToString(), std::string("zelb.lock: lock: ") + MemoryEnv::kWouldWait);
  EXPECT_TRUE(Lock::Take(4, Lock::Wait::kNo));
  first.reset();
  EXPECT_TRUE(Lock::Take(3, Lock::Wait::kNo));
  // A power loss drops a lock still held.
  first = Lock::Take(3, Lock::Wait::kNo);
  // first still points to its lock object here, so the next Take succeeds only if the loss itself
  // freed number 3.
  env_.Crash();
  EXPECT_TRUE(Lock::Take(3, Lock::Wait::kNo));
}

TEST_F(MemoryEnvTest, AFaultFailsTheNthCallOnItsNameWithTheSystemsText) {
  env_.PutFile("a", "aaaa");
  env_.PutFile("b", "bbbb");
  const std::unique_ptr<File> a = File::Open("a", File::Mode::kUpdate);
  const std::unique_ptr<File> b = File::Open("b", File::Mode::kUpdate);
  ASSERT_TRUE(a && b);
  // Counts writes to a from here on: offset 0 is the first and passes, the write to b does not
  // count, offset 1 is the second and fails, offset 2 passes. So aaaa becomes AaAa.
  env_.FailCall(Call::kWrite, 2, kFull, "a");
  EXPECT_TRUE(a->WriteAt(0, "A"));
  EXPECT_TRUE(b->WriteAt(0, "B"));
  EXPECT_EQ(a->WriteAt(1, "A").ToString(), std::string("a: write: ") + kFull);
  EXPECT_TRUE(a->WriteAt(2, "A"));
  EXPECT_EQ(env_.Content("a"), "AaAa");

  // A short write leaves its first bytes; an append cut short is taken off.
  env_.ShortWrite(1, 2, kFull);
  EXPECT_FALSE(b->WriteAt(0, "xyz"));
  EXPECT_EQ(env_.Content("b"), "xybb");
  env_.ShortWrite(1, 2, kFull);
  EXPECT_EQ(b->Append("tail").cause(), kFull);
  EXPECT_EQ(env_.Content("b"), "xybb");

  env_.PutOther("fifo");
  Status opened;
  EXPECT_FALSE(File::Open("fifo", File::Mode::kRead, platform::Access::kShared, &opened));
  EXPECT_EQ(opened.ToString(), "fifo: open: not a regular file");
  EXPECT_EQ(platform::LookUp("fifo"), platform::Entry::kOther);
}

TEST_F(MemoryEnvTest, AfterAStopEveryCallFails) {
  env_.PutFile("a", "x");
  env_.StopAfter(2);
  EXPECT_EQ(platform::LookUp("a"), platform::Entry::kRegularFile);
  EXPECT_TRUE(platform::FolderEntries("a"));
  Status status;
  EXPECT_FALSE(platform::FolderEntries("a", &status));
  EXPECT_EQ(status.cause(), MemoryEnv::kStopped);
  EXPECT_EQ(platform::RemoveFile("a").cause(), MemoryEnv::kStopped);
  EXPECT_EQ(env_.Content("a"), "x");
  // Refused calls count too: one lookup, two listings and one removal make 4. PutFile and Content
  // add nothing.
  EXPECT_EQ(env_.calls(), 4);
  EXPECT_EQ(env_.calls(Call::kList), 2);
}

// The log's page is read in parts on threads of their own: each read is
// counted, and each gets its bytes.
TEST_F(MemoryEnvTest, ReadsAtFromSeveralThreadsAreEachCounted) {
  env_.PutFile("page", "abcdefgh");
  std::unique_ptr<File> file = File::Open("page", File::Mode::kRead);
  ASSERT_TRUE(file);
  constexpr int kThreads = 4;
  constexpr int kReads = 50;
  // Sized before the threads start, so each appends to a string of its own and the vector never
  // reallocates under them.
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kReads; ++i) {
        char byte = 0;
        if (file->ReadAt(static_cast<uint64_t>(t), &byte, 1) == 1) got[t] += byte;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], std::string(kReads, "abcd"[t]));
  EXPECT_EQ(env_.calls(Call::kRead), kThreads * kReads);
}

}  // namespace
}  // namespace testing_support
