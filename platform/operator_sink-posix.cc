#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/operator_sink.h"

namespace platform {
namespace {

// Whether descriptors 1 and 2 are one open file: a terminal both write
// to, or "2>&1". Either one closed counts as apart.
bool SameFile(int first, int second) {
  struct stat one = {};
  struct stat two = {};
  if (fstat(first, &one) != 0 || fstat(second, &two) != 0) return false;
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

class StandardErrorSink : public OperatorSink {
 public:
  explicit StandardErrorSink(bool apart) : apart_(apart) {}
  void Write(std::string_view line) override {
    if (!apart_) return;
    std::string text(line);
    text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a full disk or a closed pipe loses the line only
      rest.remove_prefix(static_cast<size_t>(n));
    }
  }

 private:
  bool apart_;
};

class SystemLogSink : public OperatorSink {
 public:
  // openlog keeps the pointer: the name must live as long as the sink.
  explicit SystemLogSink(const std::string& program) : program_(program) {
    openlog(program_.c_str(), LOG_PID, LOG_USER);
  }
  ~SystemLogSink() override { closelog(); }
  // The program's name is syslog's own tag already, so a line's own
  // "<program>: " prefix is left off.
  void Write(std::string_view line) override {
    const std::string prefix = program_ + ": ";
    if (line.substr(0, prefix.size()) == std::string_view(prefix))
      line.remove_prefix(prefix.size());
    syslog(LOG_ERR, "%.*s", static_cast<int>(line.size()), line.data());
  }

 private:
  std::string program_;
};

}  // namespace

std::unique_ptr<OperatorSink> NewStandardErrorSink() {
  // A write to a closed pipe then fails instead of ending the program.
  const bool ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
  return std::make_unique<StandardErrorSink>(!SameFile(STDOUT_FILENO, STDERR_FILENO));
}

std::unique_ptr<OperatorSink> NewSystemLogSink(const std::string& program) {
  return std::make_unique<SystemLogSink>(program);
}

}  // namespace platform
