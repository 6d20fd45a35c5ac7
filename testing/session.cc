/*
 * Runs a child process with its three standard streams on pipes, and turns transcripts into
 * comparable text. One poll loop both feeds the input and drains the two outputs, so neither side
 * can block the other on a full pipe; it ends when both outputs close or the deadline passes, and
 * the child is then reaped.
 */
#include "testing/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace testing_support {
namespace {

const char kClear[] = "\x1b[H\x1b[2J";

// Seconds on the monotonic clock, so that a change of the system's time cannot move a deadline.
double Now() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

}  // namespace

std::string BinPath(const std::string& name) { return std::string(ZELB_BIN_DIR) + "/" + name; }

SessionResult RunSession(const std::string& program, const std::string& input,
                         const std::vector<std::string>& args, int timeout_seconds) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of the input's write end above all: while it held one, it would
    // never see the end of its own input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output copied from
    // the parent; the caller sees status 127.
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Makes a write to a child that has closed its input return an error, handled below by dropping
  // the rest, where the signal would end the test. The setting is process-wide and stays after the
  // return.
  signal(SIGPIPE, SIG_IGN);
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  SessionResult result;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  const double deadline = Now() + timeout_seconds;
  int open_outputs = 2;
  while (open_outputs > 0) {
    const double left = deadline - Now();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    struct pollfd fds[3] = {
        {out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // The added millisecond keeps a remainder below 1 ms from becoming a zero timeout and a busy
    // loop. poll skips entries whose descriptor is -1, as closed ones are.
    if (poll(fds, 3, static_cast<int>(left * 1000) + 1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        --open_outputs;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  for (int fd : {in_fd, out_pipe[0], err_pipe[0]}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!result.timed_out && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string ReplaceBlocks(const std::string& text, std::vector<std::string> blocks,
                          const std::string& token) {
  // Longest first, so that a block which is the beginning of another does not match in its place.
  std::sort(blocks.begin(), blocks.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out;
  size_t pos = 0;
  bool line_start = true;
  while (pos < text.size()) {
    if (text.compare(pos, sizeof kClear - 1, kClear) == 0) {
      out += "[clear]";
      pos += sizeof kClear - 1;
      line_start = true;
      continue;
    }
    // line_start stays true after a match, so blocks in a row are all replaced: with block "AB\n"
    // and token "[b]", "AB\nAB\nxAB\n" gives "[b][b]xAB\n". An empty block is passed over, as it
    // would match without moving pos.
    const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const std::string& b) {
      return line_start && !b.empty() && text.compare(pos, b.size(), b) == 0;
    });
    if (block != blocks.end()) {
      out += token;
      pos += block->size();
      continue;
    }
    line_start = text[pos] == '\n';
    out += text[pos++];
  }
  return out;
}

}  // namespace testing_support
