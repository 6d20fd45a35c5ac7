/*
 * Checks the operator log sink against an in-memory environment, so that file contents, failed
 * writes and a held lock can be set up and read back exactly. The fixture puts its environment in
 * force and makes one sink, which each test writes through before looking at the files left
 * behind. Together the tests cover the line format, the clean-up after a failed append and the
 * rename past the size limit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/operator_sink.h"
#include "testing/memory_env.h"

namespace platform {
namespace {

using testing_support::MemoryEnv;

constexpr char kName[] = "slowpay-host.log";

class FolderLogSinkTest : public ::testing::Test {
 protected:
  FolderLogSinkTest() : scope_(&env_) {}
  MemoryEnv env_;
  // Declared after env_, whose address it takes: members are built in this order and destroyed in
  // reverse.
  ScopedEnvForTesting scope_;
  std::unique_ptr<OperatorSink> sink_ = NewFolderLogSink(kName, "slowpay", 4321);
};

TEST_F(FolderLogSinkTest, EachLineCarriesTheTimeAndProcessAndIsAppended) {
  env_.PutFile(kName, "earlier line\n");
  EXPECT_TRUE(sink_->Write("slowpay: 12345.zb: replace: File exists"));
  const DateTime now = env_.LocalDateTime();
  EXPECT_EQ(env_.Content(kName), "earlier line\n" + now.date + " " + now.time +
                                     " slowpay[4321]: 12345.zb: replace: File exists\n");
}

TEST_F(FolderLogSinkTest, ANameThatIsNoRegularFileOrAFailedWriteTakesNoLine) {
  env_.PutOther(kName);  // a symlink, a FIFO, a folder
  EXPECT_FALSE(sink_->Write("slowpay: a line"));
  EXPECT_EQ(env_.Names(), std::vector<std::string>{kName});

  // A full disk: a line cut short is taken off again, and a file that the
  // line made goes with it.
  MemoryEnv full;
  // sink_ was made earlier but keeps only strings, and opens its file anew at each Write, so it
  // now writes to this environment.
  const ScopedEnvForTesting scope(&full);
  full.FailCall(MemoryEnv::Call::kWrite, 1, "No space left on device", kName);
  EXPECT_FALSE(sink_->Write("slowpay: a line"));
  EXPECT_EQ(full.Names(), std::vector<std::string>{});
  // The file now exists before the write, so the sink must not remove it on failure.
  full.PutFile(kName, "earlier line\n");
  full.ShortWrite(1, 4, "No space left on device", kName);
  EXPECT_FALSE(sink_->Write("slowpay: a line"));
  EXPECT_EQ(full.Content(kName), "earlier line\n");
}

TEST_F(FolderLogSinkTest, PastItsLimitItIsRenamedUnderTheFolderLockIfFree) {
  // Ten bytes short of the limit: the tag "slowpay[4321]: " alone has 15, so one line crosses it.
  const std::string full(kFolderLogMaxSize - 10, 'x');
  env_.PutFile(kName, full);
  env_.PutFile(std::string(kName) + ".1", "older");
  {
    // The folder lock held elsewhere: the file grows, and is left.
    const std::unique_ptr<Lock> held = Lock::Take(kFolderLockSlot, Lock::Wait::kNo);
    ASSERT_TRUE(held);
    EXPECT_TRUE(sink_->Write("slowpay: the first line past it"));
    EXPECT_GT(env_.Content(kName)->size(), full.size());
    EXPECT_EQ(env_.Content(std::string(kName) + ".1"), "older");
  }
  // The line is appended before the size is checked, so it moves along with the renamed file.
  EXPECT_TRUE(sink_->Write("slowpay: the next line"));
  EXPECT_EQ(env_.Content(kName), std::nullopt);
  const std::optional<std::string> renamed = env_.Content(std::string(kName) + ".1");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->substr(0, full.size()), full);
  EXPECT_NE(renamed->find("slowpay[4321]: the next line\n"), std::string::npos);
  // The next line starts a new file.
  EXPECT_TRUE(sink_->Write("slowpay: a line after"));
  EXPECT_NE(env_.Content(kName)->find("slowpay[4321]: a line after\n"), std::string::npos);
}

}  // namespace
}  // namespace platform
