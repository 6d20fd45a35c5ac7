#include "platform/operator_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;

class RecordingSink : public OperatorSink {
 public:
  void Write(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// Records the lines for the test's length, and drops them again after.
class OperatorLogTest : public ::testing::Test {
 protected:
  OperatorLogTest() { UseSinkForTesting(&sink_, "teller"); }
  ~OperatorLogTest() override { UseSinkForTesting(nullptr, ""); }
  TempDir dir_;
  RecordingSink sink_;
};

TEST_F(OperatorLogTest, ReportsFailuresWithTheProgramNameAndSkipsMissingNames) {
  Report(Status::Error("replace", "12345.zb", "No space left on device"));
  Report(Status::Error("open", "12345.zb", "No such file or directory", /*missing=*/true));
  Report(Status());
  ReportLine("12345: account blocked: 12345.credit: read: Input/output error");
  EXPECT_EQ(sink_.lines,
            (std::vector<std::string>{
                "teller: 12345.zb: replace: No space left on device",
                "teller: 12345: account blocked: 12345.credit: read: Input/output error",
            }));
}

TEST_F(OperatorLogTest, LinesWaitUntilTheLastLockIsReleased) {
  {
    const std::unique_ptr<Lock> account = Lock::Take(7, Lock::Wait::kYes);
    ASSERT_TRUE(account);
    ReportLine("first");
    {
      const FolderLock folder;
      ASSERT_TRUE(folder.held());
      ReportLine("second");
    }
    EXPECT_TRUE(sink_.lines.empty()) << "written while the account's lock is still held";
  }
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{"teller: first", "teller: second"}));
  ReportLine("third");
  EXPECT_EQ(sink_.lines.back(), "teller: third");
}

// Runs |program|'s start with standard output and error set up by |wire|
// in a child, which reports one line; gives the child's exit status.
int ReportFromChild(const std::function<void()>& wire) {
  const pid_t child = fork();
  if (child == 0) {
    wire();
    UseStandardErrorSink("teller");
    ReportLine("a line for the operator");
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

TEST(StandardErrorSinkTest, WritesOnlyWhereStandardErrorIsAnotherFileThanOutput) {
  TempDir dir;
  const auto open_file = [](const char* name) {
    return open(name, O_WRONLY | O_CREAT | O_APPEND, 0600);
  };
  ASSERT_EQ(ReportFromChild([&] {
              dup2(open_file("out.txt"), 1);
              dup2(open_file("errors.log"), 2);
            }),
            0);
  EXPECT_EQ(ReadFileText("errors.log"), "teller: a line for the operator\n");
  EXPECT_EQ(ReadFileText("out.txt"), "");

  // "2>&1": one open file, which the customer reads.
  ASSERT_EQ(ReportFromChild([&] {
              dup2(open_file("both.txt"), 1);
              dup2(1, 2);
            }),
            0);
  EXPECT_EQ(ReadFileText("both.txt"), "");

  // A standard error whose reader is gone ends nothing.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  const int status = ReportFromChild([&] {
    dup2(open_file("out.txt"), 1);
    dup2(pipe_ends[1], 2);
  });
  close(pipe_ends[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace platform
