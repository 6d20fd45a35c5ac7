#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>

#include "platform/file_impl-posix.h"
#include "platform/operator_sink.h"

namespace platform {
namespace {

// How a line reaches standard error without waiting.
enum class Way {
  kWrite,   // write(2) on a regular file, or on a descriptor opened
            // anew without blocking
  kSend,    // send(2) without waiting, on a socket
  kSplice,  // through a pipe of the sink's own, moved on by splice(2)
            // without waiting: a pipe that cannot be opened anew (another
            // user's)
  kNone,    // no way that never waits: every line is dropped
};

class StandardErrorSink : public OperatorSink {
 public:
  // The lines go to |fd| in the |way| given: standard error itself, or a
  // descriptor of the sink's own (|own|). |relay| is the sink's own pipe
  // for kSplice.
  StandardErrorSink(int fd, Way way, ScopedFd own, ScopedFd relay_read, ScopedFd relay_write)
      : fd_(fd),
        way_(way),
        own_(std::move(own)),
        relay_read_(std::move(relay_read)),
        relay_write_(std::move(relay_write)) {}

  bool Write(std::string_view line) override {
    if (way_ == Way::kNone) return false;
    // A line cut short by a full pipe is ended first, so that this one
    // stands on its own line.
    std::string text = torn_ ? "\n" : "";
    text += line;
    text += '\n';
    const size_t done = Put(text);
    if (done == 0) return false;
    torn_ = done < text.size();
    return !torn_;
  }

 private:
  // Writes |text| as far as it is taken at once: the count of bytes.
  size_t Put(const std::string& text) {
    if (way_ == Way::kSplice) return Relay(text);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = way_ == Way::kSend ? send(fd_, text.data() + done, text.size() - done,
                                                  MSG_DONTWAIT | MSG_NOSIGNAL)
                                           : write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  // |text| into the sink's own empty pipe, then on to standard error as
  // far as it has room now; what it does not take is read back out, so
  // that the relay is empty again.
  size_t Relay(const std::string& text) {
    const ssize_t put = write(relay_write_.get(), text.data(), text.size());
    if (put <= 0) return 0;
    size_t done = 0;
    while (done < static_cast<size_t>(put)) {
      const ssize_t n = splice(relay_read_.get(), nullptr, fd_, nullptr,
                               static_cast<size_t>(put) - done, SPLICE_F_NONBLOCK);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    char rest[4096];
    while (read(relay_read_.get(), rest, sizeof rest) > 0) {
    }
    return done;
  }

  const int fd_;
  const Way way_;
  const ScopedFd own_;
  const ScopedFd relay_read_;
  const ScopedFd relay_write_;
  bool torn_ = false;
};

// The sink for a standard error that is the customer's screen: nothing is
// written, and nothing is lost.
class ScreenSink : public OperatorSink {
 public:
  bool Write(std::string_view /*line*/) override { return true; }
};

bool SameFile(const struct stat& one, const struct stat& two) {
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// A descriptor of the process's own on what standard error is open on,
// opened anew without blocking, so that the inherited descriptor (which
// the shell and the other programs on the pipe or terminal share) keeps
// its flags. Invalid where it cannot be had (a system without /proc).
ScopedFd OwnDescriptor(const struct stat& error) {
  ScopedFd own(open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened = {};
  if (!own.valid() || fstat(own.get(), &opened) != 0 || !SameFile(opened, error)) {
    return ScopedFd();
  }
  return own;
}

// The system log's socket.
constexpr char kSystemLogPath[] = "/dev/log";
// LOG_USER | LOG_ERR.
constexpr int kPriority = 11;

class SystemLogSink : public OperatorSink {
 public:
  explicit SystemLogSink(const std::string& program)
      : program_(program),
        pid_(getpid()),
        folder_log_(NewFolderLogSink(FolderLogName(program), program, pid_)) {}

  bool Write(std::string_view line) override {
    // The tag carries the program's name, so a line's own "<program>: "
    // prefix is left off.
    const std::string prefix = program_ + ": ";
    std::string_view text = line;
    if (text.substr(0, prefix.size()) == std::string_view(prefix))
      text.remove_prefix(prefix.size());
    switch (Send(text)) {
      case Sent::kSent: return true;
      case Sent::kBusy: return false;
      case Sent::kNoLog: break;
    }
    return folder_log_->Write(line);
  }

 private:
  enum class Sent { kSent, kBusy, kNoLog };

  // "slowpay-HOST.log", every character of the host name outside
  // [A-Za-z0-9.-] made '_', so that it names a file of the folder.
  static std::string FolderLogName(const std::string& program) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string name = host;
    for (char& c : name) {
      const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
      if (!kept) c = '_';
    }
    return program + "-" + name + ".log";
  }

  bool Connect() {
    ScopedFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return false;
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, kSystemLogPath, sizeof kSystemLogPath);
    int connected;
    do {
      connected =
          connect(fd.get(), reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
    } while (connected < 0 && errno == EINTR);
    if (connected != 0) return false;
    socket_ = std::move(fd);
    return true;
  }

  // "<11>Jan  5 03:40:04 slowpay[123]: text", as the system log takes it.
  std::string Datagram(std::string_view text) const {
    const time_t now = time(nullptr);
    struct tm local = {};
    char stamp[32] = {};
    if (localtime_r(&now, &local) == nullptr ||
        strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local) == 0) {
      stamp[0] = '\0';
    }
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a chain
    // of operator+ here.
    std::string datagram = "<";
    datagram += std::to_string(kPriority);
    datagram += '>';
    datagram += stamp;
    datagram += ' ';
    datagram += program_;
    datagram += '[';
    datagram += std::to_string(pid_);
    datagram += "]: ";
    datagram += text;
    return datagram;
  }

  // Sends |text| to the system log without waiting. A log that went away
  // since the last line (its daemon restarted) is connected to again once.
  Sent Send(std::string_view text) {
    const std::string datagram = Datagram(text);
    for (int tries = 0; tries < 2; ++tries) {
      if (!socket_.valid() && !Connect()) return Sent::kNoLog;
      ssize_t n;
      do {
        n = send(socket_.get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      } while (n < 0 && errno == EINTR);
      if (n == static_cast<ssize_t>(datagram.size())) return Sent::kSent;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
        return Sent::kBusy;
      }
      socket_ = ScopedFd();
    }
    return Sent::kNoLog;
  }

  const std::string program_;
  const pid_t pid_;
  const std::unique_ptr<OperatorSink> folder_log_;
  ScopedFd socket_;
};

}  // namespace

namespace {

// A write to a closed pipe then fails instead of ending the program: also
// where no line is written, since a standard error closed later must not
// end the program between a change and its event.
void IgnoreBrokenPipes() {
  const bool ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

// A writer of standard error, |error| its state, that never waits: a
// regular file as it is, a socket sent to without waiting, anything else
// through a descriptor of its own opened anew without blocking, or else a
// pipe through a pipe of its own; where none of these can be had, one
// that drops every line.
std::unique_ptr<OperatorSink> WriterWithoutWaiting(const struct stat& error) {
  if (S_ISREG(error.st_mode)) {
    return std::make_unique<StandardErrorSink>(STDERR_FILENO, Way::kWrite, ScopedFd(), ScopedFd(),
                                               ScopedFd());
  }
  if (S_ISSOCK(error.st_mode)) {
    return std::make_unique<StandardErrorSink>(STDERR_FILENO, Way::kSend, ScopedFd(), ScopedFd(),
                                               ScopedFd());
  }
  ScopedFd own = OwnDescriptor(error);
  if (own.valid()) {
    const int fd = own.get();
    return std::make_unique<StandardErrorSink>(fd, Way::kWrite, std::move(own), ScopedFd(),
                                               ScopedFd());
  }
  int relay[2];
  if (S_ISFIFO(error.st_mode) && pipe2(relay, O_NONBLOCK | O_CLOEXEC) == 0) {
    return std::make_unique<StandardErrorSink>(STDERR_FILENO, Way::kSplice, ScopedFd(),
                                               ScopedFd(relay[0]), ScopedFd(relay[1]));
  }
  return std::make_unique<StandardErrorSink>(-1, Way::kNone, ScopedFd(), ScopedFd(), ScopedFd());
}

}  // namespace

std::unique_ptr<OperatorSink> NewStandardErrorSink() {
  IgnoreBrokenPipes();
  // A closed descriptor is no file apart from the screen.
  struct stat error = {};
  struct stat output = {};
  if (fstat(STDERR_FILENO, &error) != 0 || fstat(STDOUT_FILENO, &output) != 0 ||
      SameFile(error, output)) {
    return std::make_unique<ScreenSink>();
  }
  return WriterWithoutWaiting(error);
}

// Made anew for each complaint, which is rare: standard error as it is now.
void Complain(std::string_view line) {
  struct stat error = {};
  if (fstat(STDERR_FILENO, &error) != 0) return;
  IgnoreBrokenPipes();
  std::cout.flush();  // the screen's text first, where both are the terminal
  (void)WriterWithoutWaiting(error)->Write(line);
}

std::unique_ptr<OperatorSink> NewSystemLogSink(const std::string& program) {
  return std::make_unique<SystemLogSink>(program);
}

}  // namespace platform
