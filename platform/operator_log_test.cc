#include "platform/operator_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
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

// Records the lines it takes; refuses the next |refuse| lines, as a full
// pipe does.
class RecordingSink : public OperatorSink {
 public:
  bool Write(std::string_view line) override {
    if (refuse > 0) {
      --refuse;
      return false;
    }
    lines.emplace_back(line);
    return true;
  }
  std::vector<std::string> lines;
  int refuse = 0;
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

TEST_F(OperatorLogTest, TheNextLineWrittenTellsHowManyWereDropped) {
  sink_.refuse = 3;
  ReportLine("one");
  ReportLine("two");
  ReportLine("three");
  EXPECT_TRUE(sink_.lines.empty());
  ReportLine("four");
  // The count's own line is refused once more: it counts the line after it too.
  sink_.refuse = 1;
  ReportLine("five");
  ReportLine("six");
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{
                             "teller: (3 lines dropped)",
                             "teller: four",
                             "teller: (1 line dropped)",
                             "teller: six",
                         }));
  sink_.lines.clear();
  // Lines that wait for a lock's release are counted as they are written.
  {
    const FolderLock folder;
    ASSERT_TRUE(folder.held());
    ReportLine("held one");
    ReportLine("held two");
    sink_.refuse = 1;
  }
  EXPECT_EQ(sink_.lines,
            (std::vector<std::string>{"teller: (1 line dropped)", "teller: held two"}));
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

  // A standard error closed at the start is no file apart: a file that
  // takes its descriptor later gets no line.
  const pid_t child = fork();
  if (child == 0) {
    dup2(open_file("out.txt"), 1);
    close(2);
    UseStandardErrorSink("teller");
    if (open_file("bank.txt") != 2) _exit(3);
    ReportLine("a line for the operator");
    _exit(0);
  }
  int closed = -1;
  waitpid(child, &closed, 0);
  EXPECT_TRUE(WIFEXITED(closed) && WEXITSTATUS(closed) == 0) << "status " << closed;
  EXPECT_EQ(ReadFileText("bank.txt"), "");
}

// The read end of a pipe whose buffer is full, and its write end, which
// is left blocking as a shell hands it on.
struct FullPipe {
  FullPipe() {
    EXPECT_EQ(pipe(ends), 0);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(ends[1], block.data(), block.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
  }
  ~FullPipe() {
    close(ends[0]);
    close(ends[1]);
  }
  // Reads what the pipe holds, without waiting.
  std::string Drain() const {
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    return all;
  }
  int ends[2] = {-1, -1};
};

void ReportIntoFullPipe(bool another_users);

// A standard error that nobody reads takes no line and holds up nothing;
// once it has room again the next line tells of the lost one. The shell's
// descriptor keeps its flags. Also for a pipe of another user, which the
// program may not open anew (run as root only).
TEST(StandardErrorSinkTest, APipeWithoutRoomDropsTheLineAtOnce) {
  for (const bool another_users : {false, true}) {
    SCOPED_TRACE(another_users ? "another user's pipe" : "the user's own pipe");
    if (another_users && geteuid() != 0) {
      GTEST_SKIP() << "needs root to run the sink as another user";
    }
    ReportIntoFullPipe(another_users);
  }
}

void ReportIntoFullPipe(bool another_users) {
  TempDir dir;
  const FullPipe full;
  int to_parent[2];
  int to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  const int output = open("out.txt", O_WRONLY | O_CREAT, 0600);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output, 1);
    dup2(full.ends[1], 2);
    if (another_users && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    UseStandardErrorSink("teller");
    ReportLine("a line that does not fit");
    const bool blocking = (fcntl(2, F_GETFL) & O_NONBLOCK) == 0;
    if (write(to_parent[1], blocking ? "b" : "n", 1) != 1) _exit(2);
    char go = 0;
    if (read(to_child[0], &go, 1) != 1) _exit(2);  // the pipe is drained
    ReportLine("a line after it");
    _exit(0);
  }
  // The child goes on at once, though nobody reads the pipe.
  struct pollfd told = {to_parent[0], POLLIN, 0};
  ASSERT_EQ(poll(&told, 1, 5000), 1) << "the line waited for a reader";
  char blocking = 0;
  ASSERT_EQ(read(to_parent[0], &blocking, 1), 1);
  EXPECT_EQ(blocking, 'b') << "the inherited descriptor was made non-blocking";
  const std::string filler = full.Drain();
  EXPECT_EQ(filler.find("teller"), std::string::npos);
  ASSERT_EQ(write(to_child[1], "g", 1), 1);
  int status = -1;
  waitpid(child, &status, 0);
  for (const int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) close(fd);
  close(output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(full.Drain(), "teller: (1 line dropped)\nteller: a line after it\n");
}

}  // namespace
}  // namespace platform
