/*
 * Forks a child that holds a lock file slot, then takes the same slot in the parent and checks
 * which operator lines come out and when. One test outlasts the watcher's threshold while a second
 * lock keeps ordinary lines queued; the other ends well before it.
 */
#include "platform/lock_wait.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "testing/operator_lines.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::FileExists;
using testing_support::OperatorLines;
using testing_support::TempDir;
using testing_support::WriteFileText;

class LockWaitTest : public ::testing::Test {
 protected:
  // Reaps the child before the members, dir_ among them, are destroyed.
  ~LockWaitTest() override {
    if (holder_ > 0) waitpid(holder_, nullptr, 0);
  }

  // A process that holds the lock of |slot| for |ms| milliseconds, from
  // when this returns.
  void HoldInAnotherProcess(uint64_t slot, int ms) {
    holder_ = fork();
    if (holder_ == 0) {
      const std::unique_ptr<Lock> lock = Lock::Take(slot, Lock::Wait::kNo);
      if (!lock) _exit(1);
      // Written only once the lock is held, so the parent's polling cannot end too early.
      WriteFileText("held", "");
      usleep(static_cast<useconds_t>(ms) * 1000);
      _exit(0);
    }
    while (!FileExists("held")) usleep(1000);
  }

  TempDir dir_;
  OperatorLines lines_;
  pid_t holder_ = -1;
};

TEST_F(LockWaitTest, ALongWaitIsToldAtOnceAndItsEndOnceTheLocksAreReleased) {
  // Held for 5700 ms: the watcher speaks at 5 s, while the wait still has some 700 ms to go.
  HoldInAnotherProcess(kFolderLockSlot, 1000 * kLongLockWaitSeconds + 700);
  {
    // Lines wait while this lock is held, but not the line of the wait.
    const std::unique_ptr<Lock> account = Lock::Take(7, Lock::Wait::kNo, "account lock 12345");
    ASSERT_TRUE(account);
    const FolderLock folder;
    ASSERT_TRUE(folder.held());
    // The account lock is still held, so the granted line stays queued and only the watcher's line
    // shows.
    EXPECT_EQ(lines_.Take(), (std::vector<std::string>{
                                 "zelb.lock: waiting for the folder lock of the activity log "
                                 "for 5 s"}));
  }
  const std::vector<std::string> told = lines_.Take();
  ASSERT_EQ(told.size(), 1u);
  const std::string granted = "zelb.lock: the folder lock of the activity log granted after ";
  EXPECT_EQ(told[0].substr(0, granted.size()), granted);
  // Whole seconds, rounded down: a wait of 5.6 s reads 5.
  EXPECT_GE(std::stoi(told[0].substr(granted.size())), kLongLockWaitSeconds);
}

TEST_F(LockWaitTest, AShortWaitIsNotTold) {
  HoldInAnotherProcess(7, 300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Lock::Take(7, Lock::Wait::kYes, "account lock 12345"));
  // Less than the 300 ms hold, since part of it passes before start is read.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200))
      << "the take did not wait";
  EXPECT_TRUE(lines_.Take().empty());
}

}  // namespace
}  // namespace platform
