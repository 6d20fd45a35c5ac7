// HideArgument in a process of its own, seen from outside in
// /proc/PID/cmdline as process listings read it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr char kHelper[] = ZELB_HIDE_ARGUMENT_HELPER;

// The helper started with |args|, killed and reaped on destruction.
class Helper {
 public:
  explicit Helper(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(kHelper)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execv(kHelper, argv.data());
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
    if (pid_ < 0) {
      close(output_);
      throw std::runtime_error("fork failed");
    }
  }
  ~Helper() {
    close(output_);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Waits for the helper's word that it has made its call; false if it
  // ended without it.
  bool WaitUntilHidden() const {
    std::string said;
    char c = 0;
    while (said.size() < 7 && read(output_, &c, 1) == 1) said += c;
    return said == "hidden\n";
  }

  std::string CommandLine() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/cmdline", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// The arguments as /proc/PID/cmdline holds them, each ended by a NUL.
std::string Listed(const std::vector<std::string>& args) {
  std::string listed = std::string(kHelper) + '\0';
  for (const std::string& arg : args) listed += arg + '\0';
  return listed;
}

TEST(ProcessPosixTest, HiddenArgumentShowsOnlyItsLength) {
  struct Case {
    const char* label;
    std::vector<std::string> args;  // the first is the index to hide
    std::vector<std::string> listed;
  } const cases[] = {
      {"first", {"2", "54321", "12345", "250"}, {"2", "xxxxx", "12345", "250"}},
      {"last", {"4", "12345", "250", "54321"}, {"4", "12345", "250", "xxxxx"}},
      {"with blanks", {"2", "a b\tc", "z"}, {"2", "xxxxx", "z"}},
      {"empty", {"2", "", "z"}, {"2", "", "z"}},
      {"the program", {"0", "54321"}, {"0", "54321"}},
      {"beyond the last", {"4", "54321", "z"}, {"4", "54321", "z"}},
      {"negative", {"-1", "54321"}, {"-1", "54321"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Helper helper(c.args);
    ASSERT_TRUE(helper.WaitUntilHidden());
    EXPECT_EQ(helper.CommandLine(), Listed(c.listed));
  }
}

}  // namespace
