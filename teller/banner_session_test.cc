// The banner of the running teller over a customer file far larger than the
// memory that showing it may take.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>

#include "screens/banner.h"
#include "testing/session.h"
#include "testing/temp_dir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

constexpr long kMiB = 1 << 20;

struct MeasuredRun {
  int status = -1;
  long long shown = 0;  // bytes written on standard output
  long peak = 0;        // the most memory resident at once, in bytes
};

// Runs teller in the current folder with |input|, counting its output
// without keeping it. The peak is the child's as wait4 reports it, which
// also holds what the child had of this process before it started teller.
MeasuredRun RunTellerMeasured(const std::string& input) {
  const std::string program = testing_support::BinPath("teller");
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // The input fits in the pipe, so it is all written before any output is
  // read.
  const bool written =
      write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(in[1]);
  MeasuredRun run;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.shown += n;
  }
  close(out[0]);
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid || !written) return {};
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.peak = usage.ru_maxrss * 1024L;  // kilobytes on Linux
  return run;
}

// teller's input from its start to its end that shows banners until slot 14
// (the customer file) has come up, whichever second of the next few its
// draw is seeded with: the language screen and the main menu show one each,
// then every wrong menu choice one more.
std::string InputThroughCustomerSlot() {
  const time_t now = std::time(nullptr);
  int banners = 0;
  for (time_t seed = now; seed < now + 5; ++seed) {
    std::srand(static_cast<unsigned>(seed));
    int drawn = 1;
    while (DrawSlot() != kCustomerSlot) ++drawn;
    banners = std::max(banners, drawn);
  }
  std::string input = "1\n";
  for (int i = 2; i < banners; ++i) input += "0\n";
  return input + "7\n";
}

// Makes "zAd.ad" |size| bytes of one line without a line end, with no disk
// space taken.
bool WriteSparseAd(off_t size) {
  const int fd = open(kAdFileName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool made = ftruncate(fd, size) == 0;
  return close(fd) == 0 && made;
}

TEST(BannerSessionTest, AHugeCustomerFileIsShownInLittleMemory) {
  constexpr off_t kHuge = 256 * kMiB;
  testing_support::TempDir dir;
  const std::string input = InputThroughCustomerSlot();
  // A sanitized teller takes more than the limit before it reads any ad:
  // there only what the ad adds counts.
  long limit = 8 * kMiB;
  if (kSanitized) {
    ASSERT_TRUE(WriteSparseAd(100));
    limit += RunTellerMeasured(input).peak;
  }
  ASSERT_TRUE(WriteSparseAd(kHuge));
  const MeasuredRun run = RunTellerMeasured(input);
  EXPECT_EQ(run.status, 0);
  EXPECT_GE(run.shown, kHuge) << "slot 14 was not drawn";
  EXPECT_LT(run.peak, limit) << run.peak / 1024 << " KiB";
}

}  // namespace
