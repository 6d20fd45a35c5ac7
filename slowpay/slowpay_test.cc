// Runs the built worker in a fresh folder, or its work in this process, and
// checks the account files it leaves, byte for byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "account/account_file.h"
#include "account/account_store.h"
#include "account/deposit_record.h"
#include "account/owed_event.h"
#include "account/pending_deposit.h"
#include "gtest/gtest.h"
#include "platform/env.h"
#include "platform/file.h"
#include "slowpay/settlement.h"
#include "slowpay/worker.h"
#include "testing/account_fixture.h"
#include "testing/fake_clock.h"
#include "testing/operator_lines.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

constexpr char kWorker[] = ZELB_BIN_DIR "/slowpay";

// The file of account 12345 with password 54321 and balance 1000, and the
// same account after a credit of 250.
constexpr char kBalance1000[] = "55257\n58376\n54379\n";
constexpr char kBalance1250[] = "53459\n58376\n54379\n";

std::string AccountText(int32_t acc_num, int32_t pass, int32_t balance) {
  account::AccountNumbers plain;
  plain.AccNum = acc_num;
  plain.Pass = pass;
  plain.Balance = balance;
  return account::FormatAccountFile(account::Encrypt(plain));
}

std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The names in |dir|, the lock file aside (every program makes it on first
// use, and it stays) and the worker's own log (its lines go there where no
// system log takes them).
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("slowpay-", 0) != 0) names.insert(name);
  }
  names.erase(platform::kLockFileName);
  return names;
}

// A fresh folder "work" for the worker to run in, inside a folder of its
// own that also collects the worker's standard output and error.
class SlowpayTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(work_); }

  void TearDown() override {
    EXPECT_EQ(ReadText(root_ / "stdout").value_or(""), "") << "the worker wrote to stdout";
    EXPECT_EQ(ReadText(root_ / "stderr").value_or(""), "") << "the worker wrote to stderr";
  }

  // What a worker writes is collected for TearDown's check, except for a
  // worker the test kills: a sanitizer's exit-time work may report the kill.
  enum class Output { kCollected, kDiscarded };

  // Starts the worker with |args| in the work folder, |input| on its
  // standard input.
  pid_t Start(const std::vector<std::string>& args, Output output = Output::kCollected,
              const std::string& input = "") {
    const bool collected = output == Output::kCollected;
    const std::string out = collected ? (root_ / "stdout").string() : "/dev/null";
    const std::string err = collected ? (root_ / "stderr").string() : "/dev/null";
    const std::string in = (root_ / "stdin").string();
    WriteText(in, input);
    std::vector<char*> argv{const_cast<char*>(kWorker)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int in_fd = open(in.c_str(), O_RDONLY);
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(work_.c_str()) != 0) _exit(127);
      dup2(in_fd, 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      execv(kWorker, argv.data());
      _exit(127);
    }
    // Never hand back -1 or 0: a kill of either would reach other processes.
    if (pid < 0) throw std::runtime_error("fork failed");
    return pid;
  }

  // Waits up to |limit| for |pid| to end and expects exit status 0. A
  // worker still running then is killed.
  static void ExpectEndsWithZero(pid_t pid, std::chrono::seconds limit) {
    const steady_clock::time_point deadline = steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the worker did not end within " << limit.count() << " s";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  void Run(const std::vector<std::string>& args, const std::string& input = "") {
    ExpectEndsWithZero(Start(args, Output::kCollected, input), std::chrono::seconds(90));
  }

  // Writes the record of a pending deposit of |amount| to |acc| (password
  // 54321) falling due at |due|, as the front end does; its file's name.
  std::string PutDeposit(const std::string& acc, int32_t amount, int64_t due) const {
    account::PendingDeposit deposit;
    deposit.acc = acc;
    deposit.amount = amount;
    deposit.due = due;
    deposit.pass_enc = 54321 ^ account::kMask;
    const std::string name = account::FormatDepositName(acc, due, 0);
    Write(name, account::FormatPendingDeposit(deposit));
    return name;
  }

  std::optional<std::string> Read(const std::string& name) const { return ReadText(work_ / name); }
  void Write(const std::string& name, const std::string& text) const {
    WriteText(work_ / name, text);
  }

  testing_support::TempDir temp_dir_;
  const fs::path root_ = temp_dir_.path();
  const fs::path work_ = root_ / "work";
};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct CreditCase {
  const char* label;
  std::string file;
  std::string before;
  std::vector<std::string> args;
  std::string after;
};

TEST_F(SlowpayTest, CreditsTheAccountAndRewritesItsFile) {
  const std::vector<CreditCase> cases = {
      {"three lines", "12345.zb", kBalance1000, {"12345", "54321", "250", "0"}, kBalance1250},
      {"one line, CR LF, no last line end",
       "12345.zb",
       "55257 58376\r\n54379",
       {"12345", "54321", "250", "0"},
       kBalance1250},
      {"amount with leading zeros",
       "12345.zb",
       kBalance1000,
       {"12345", "54321", "00250", "0"},
       kBalance1250},
      {"amount of six digits is not cut",
       "12345.zb",
       AccountText(12345, 54321, 1000),
       {"12345", "54321", "123456", "0"},
       AccountText(12345, 54321, 124456)},
      {"amount of 0 rewrites the same balance",
       "12345.zb",
       "55257   58376 54379\n",
       {"12345", "54321", "0", "0"},
       kBalance1000},
      {"sum reaching the largest balance",
       "12345.zb",
       AccountText(12345, 54321, 2147483000),
       {"12345", "54321", "647", "0"},
       AccountText(12345, 54321, 2147483647)},
      {"negative balance",
       "12345.zb",
       AccountText(12345, 54321, -300),
       {"12345", "54321", "250", "0"},
       AccountText(12345, 54321, -50)},
      {"negative delay does not wait",
       "12345.zb",
       kBalance1000,
       {"12345", "54321", "250", "-3"},
       kBalance1250},
      {"password with a leading zero",
       "12345.zb",
       AccountText(12345, 777, 5),
       {"12345", "0777", "10", "0"},
       AccountText(12345, 777, 15)},
  };
  for (const CreditCase& c : cases) {
    SCOPED_TRACE(c.label);
    Write(c.file, c.before);
    Run(c.args);
    EXPECT_EQ(Read(c.file), c.after);
    EXPECT_EQ(Listing(work_), std::set<std::string>{c.file});
  }
}

// The worker's settlement tells the cause of a file that fails to the
// operator's log (the system log in the product), and nothing of a
// missing account or a credit made; a hand credit that cannot be made at
// once is put on file as a deposit due now, and told.
TEST(SettlementTest, AFileThatFailsIsToldToTheOperatorsLog) {
  const struct {
    const char* label;
    const char* account;  // the account file's text, or nullptr for none
    const char* folder;   // a folder planted at this name, or nullptr
    std::vector<std::string> told;
    const char* after;  // the account file's text after the run
  } cases[] = {
      {"the account file is a folder",
       nullptr,
       "12345.zb",
       {"12345.zb: open: not a regular file",
        "12345: hand credit of 250 not made: 12345.zb: open: not a regular file; run it again"},
       nullptr},
      {"its temporary name is taken",
       kBalance1000,
       "12345.zb.new",
       {"12345.zb: replace: File exists", "12345: hand credit of 250 recorded as 12345.pending-"},
       kBalance1000},
      {"no account", nullptr, nullptr, {}, nullptr},
      {"credited", kBalance1000, nullptr, {}, kBalance1250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::TempDir dir;
    if (c.account) testing_support::WriteFileText("12345.zb", c.account);
    if (c.folder) fs::create_directory(c.folder);
    testing_support::OperatorLines lines;
    slowpay::Acc = "12345";
    slowpay::Settle(54321, 250);
    // Each line as told, or begun as told where it ends with a name.
    const std::vector<std::string> taken = lines.Take();
    ASSERT_EQ(taken.size(), c.told.size());
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].rfind(c.told[i], 0), 0u);
    if (c.after) {
      EXPECT_EQ(testing_support::ReadFileText("12345.zb"), c.after);
    }
  }
}

// A hand credit while the account has an open entry (a teller killed
// between its change and its event) is put on file as a deposit due now,
// counted against the highest balance the entry may leave, and credited
// by the next start of a teller.
TEST(SettlementTest, AHandCreditBesideAnOpenEntryIsCreditedByTheNextStart) {
  constexpr int32_t kMax = 2147483647;
  const struct {
    const char* what;
    account::OwedChange::Proof proof;
    int32_t before;  // the entry's numbers; the account holds the after ones
    int32_t after;
    int32_t amount;
    bool recorded;
    int32_t balance;  // after the next start
  } cases[] = {
      {"a withdrawal", account::OwedChange::Proof::kNumbers, 5000, 4990, 5, true, 4995},
      {"an ad, put in place", account::OwedChange::Proof::kAd, 5000, 4000, 5, true, 4005},
      {"an ad whose price may go back, with room", account::OwedChange::Proof::kAd, kMax - 500,
       kMax - 1500, 500, true, kMax - 1000},
      {"an ad whose price may go back, without room", account::OwedChange::Proof::kAd, kMax - 100,
       kMax - 1100, 500, false, kMax - 1100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    WriteTestAccount(c.after);
    account::OwedChange entry;
    entry.id = "0123456789abcdef";
    entry.account = 12345;
    entry.date = "12/31/26";
    entry.time = "23:59:59";
    entry.proof = c.proof;
    entry.action = c.proof == account::OwedChange::Proof::kAd ? account::kAdAction
                                                              : account::kWithdrawalAction;
    entry.amount = c.proof == account::OwedChange::Proof::kAd ? 0 : c.before - c.after;
    entry.before = account::Encrypt({12345, kTestPass, c.before});
    entry.after = account::Encrypt({12345, kTestPass, c.after});
    entry.ad = "an ad\n";
    entry.replaced = account::kNoAd;
    testing_support::WriteFileText("12345.owed", account::FormatOwedChanges({entry}));
    testing_support::OperatorLines lines;
    slowpay::Acc = "12345";
    slowpay::Settle(kTestPass, c.amount);
    EXPECT_EQ(TestAccountBalance(), c.after);
    const std::vector<std::string> told = lines.Take();
    if (c.recorded) {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].rfind("12345: hand credit of " + std::to_string(c.amount) +
                                  " recorded as 12345.pending-",
                              0),
                0u)
          << told[0];
    } else {
      EXPECT_EQ(told, std::vector<std::string>{});
    }
    EventsKept events;
    account::StartUp(platform::SecondsSinceEpoch() + 1, account::Program::kTeller, &events.writer);
    EXPECT_EQ(TestAccountBalance(), c.balance);
    EXPECT_EQ(events.written.size(), 1u);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
  }
}

TEST_F(SlowpayTest, AccountWithLeadingZeroNamesItsOwnFile) {
  Write("01234.zb", "780\n2011\n851\n");
  Write("1234.zb", "780\n2011\n851\n");
  Run({"01234", "777", "123456", "0"});
  EXPECT_EQ(Read("01234.zb"), "123212\n2011\n851\n");
  EXPECT_EQ(Read("1234.zb"), "780\n2011\n851\n");
}

TEST_F(SlowpayTest, RefusedCreditsChangeNothing) {
  // |file| is relative to the work folder; "" for none.
  const std::vector<CreditCase> cases = {
      {"wrong password", "12345.zb", kBalance1000, {"12345", "54320", "250", "0"}, ""},
      {"three values", "12345.zb", kBalance1000, {"12345", "54321", "250"}, ""},
      {"three values, no file", "", "", {"12345", "54321", "250"}, ""},
      {"no account file", "", "", {"12345", "54321", "250", "0"}, ""},
      {"two numbers on file", "12345.zb", "55257\n58376\n", {"12345", "54321", "250", "0"}, ""},
      {"text on file", "12345.zb", "55257\n58376\nx54379\n", {"12345", "54321", "250", "0"}, ""},
      {"negative amount", "12345.zb", kBalance1000, {"12345", "54321", "-5", "0"}, ""},
      {"sum beyond the largest balance",
       "12345.zb",
       AccountText(12345, 54321, 2147483000),
       {"12345", "54321", "648", "0"},
       ""},
      {"amount beyond 32 bits",
       "12345.zb",
       kBalance1000,
       {"12345", "54321", "99999999999", "0"},
       ""},
      {"account of six digits", "12345.zb", kBalance1000, {"123456", "54321", "250", "0"}, ""},
      {"account outside the folder",
       "../x1.zb",
       AccountText(0, 54321, 1000),
       {"../x1", "54321", "250", "0"},
       ""},
      {"account that is not digits",
       "1a345.zb",
       AccountText(1, 54321, 1000),
       {"1a345", "54321", "250", "0"},
       ""},
  };
  for (const CreditCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.file.empty()) Write(c.file, c.before);
    const std::set<std::string> listing = Listing(work_);
    Run(c.args);
    EXPECT_EQ(Listing(work_), listing);
    if (!c.file.empty()) {
      EXPECT_EQ(Read(c.file), c.before);
      fs::remove(work_ / c.file);
    }
  }
}

// The front end's worker gets its deposit by name: it credits that file
// when its delay ends, whatever its clock says of the due time (a clock
// behind or ahead of the front end's, a worker started late), and no later
// start credits it again.
TEST_F(SlowpayTest, WorkerGivenItsDepositByNameCreditsItOnce) {
  const struct {
    const char* label;
    int64_t due_from_now;
    const char* line_end;
  } cases[] = {
      {"due a second ahead", 1, "\n"},         {"due an hour ahead", 3600, "\n"},
      {"due a year ahead", 366 * 86400, "\n"}, {"due 61 seconds ago", -61, "\n"},
      {"CR LF line end", 3600, "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Write("12345.zb", kBalance1000);
    const std::string name = PutDeposit("12345", 250, Now() + c.due_from_now);
    Run({"12345", "-", "250", "0"}, name + c.line_end);
    Run({});
    EXPECT_EQ(Read("12345.zb"), kBalance1250);
    EXPECT_EQ(Listing(work_), std::set<std::string>{"12345.zb"});
  }
}

// The line on standard input is outside input: one that would name a
// deposit is taken only if it is exactly one of the account's own.
TEST_F(SlowpayTest, LinesThatNameNoDepositOfTheAccountCreditNothing) {
  Write("12345.zb", kBalance1000);
  Write("54321.zb", AccountText(54321, 54321, 1000));
  const std::string own = PutDeposit("12345", 250, Now() + 3600);
  const std::string other = PutDeposit("54321", 250, Now() + 3600);
  const std::string lines[] = {
      "../work/" + own + "\n",
      (work_ / own).string() + "\n",
      other + "\n",
      own + "x\n",
      own + " \n",
      own + ".new\n",
      own,  // no line end
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    Run({"12345", "-", "250", "0"}, line);
    EXPECT_EQ(Read("12345.zb"), kBalance1000);
    EXPECT_EQ(Read("54321.zb"), AccountText(54321, 54321, 1000));
    EXPECT_EQ(Listing(work_), (std::set<std::string>{"12345.zb", "54321.zb", own, other}));
  }
}

// A hand run keeps its password off the command line with "-": the line on
// standard input is the password. With four values the worker reads
// nothing there.
TEST_F(SlowpayTest, HandRunTakesThePasswordFromStandardInputOnlyForADash) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    std::string after;
  } cases[] = {
      {"password on standard input", {"12345", "-", "250", "0"}, "54321\n", kBalance1250},
      {"with a CR LF line end", {"12345", "-", "250", "0"}, "54321\r\n", kBalance1250},
      {"a wrong one", {"12345", "-", "250", "0"}, "54320\n", kBalance1000},
      {"none at all", {"12345", "-", "250", "0"}, "", kBalance1000},
      {"four values read nothing", {"12345", "54320", "250", "0"}, "54321\n", kBalance1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Write("12345.zb", kBalance1000);
    Run(c.args, c.input);
    EXPECT_EQ(Read("12345.zb"), c.after);
  }
}

// A hand run credits exactly its own values, never in place of a pending
// deposit of the same account and amount that falls due during its delay;
// that one is credited by the next start. Run in this process, on a clock
// that the wait moves on at once.
TEST_F(SlowpayTest, HandRunBesideAPendingDepositCreditsItsOwnAmount) {
  constexpr int64_t kStart = 1799020800;  // 2027-01-04 00:00:00 UTC
  Write("12345.zb", kBalance1000);
  const std::string pending = PutDeposit("12345", 125, kStart + 30);
  testing_support::FakeClock clock(kStart);
  platform::ScopedEnvForTesting scope(&clock);
  // What the folder holds when the worker waits.
  int64_t slept = 0;
  std::optional<std::string> balance_then;
  std::set<std::string> listing_then;
  clock.OnSleep([&](int64_t seconds) {
    slept = seconds;
    balance_then = Read("12345.zb");
    listing_then = Listing(work_);
  });
  // The worker's files are those of the working folder.
  fs::current_path(work_);
  slowpay::StartUp();
  slowpay::Run("12345", slowpay::Order{"", "54321"}, "125", "1");
  EXPECT_EQ(slept, 60);
  EXPECT_EQ(balance_then, kBalance1000);
  EXPECT_EQ(listing_then, (std::set<std::string>{"12345.zb", pending}));
  EXPECT_EQ(clock.SecondsSinceEpoch(), kStart + 60);
  EXPECT_EQ(Read("12345.zb"), AccountText(12345, 54321, 1125));
  slowpay::StartUp();
  EXPECT_EQ(Read("12345.zb"), kBalance1250);
  EXPECT_EQ(Listing(work_), std::set<std::string>{"12345.zb"});
}

TEST_F(SlowpayTest, LargeDelayWaitsWithoutUsingTheProcessor) {
  // 2^27 minutes: its seconds overflow 32 bits and its milliseconds are a
  // multiple of 2^32, so a delay computed in 32 bits would not wait at all.
  Write("12345.zb", kBalance1000);
  const pid_t pid = Start({"12345", "54321", "250", "134217728"}, Output::kDiscarded);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the worker did not wait";
  kill(pid, SIGKILL);
  rusage usage{};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  const double cpu_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                             usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  EXPECT_LT(cpu_seconds, 0.3);
  EXPECT_EQ(Read("12345.zb"), kBalance1000);
}

TEST_F(SlowpayTest, ProcessListingShowsEveryValueButThePassword) {
  Write("12345.zb", kBalance1000);
  const pid_t pid = Start({"12345", "54321", "250", "60"}, Output::kDiscarded);
  // Its arguments as /proc/PID/cmdline holds them once the worker has
  // hidden the password; before, the listing is the test's (until the exec)
  // or the worker's as started.
  std::string hidden = std::string(kWorker) + '\0';
  for (const char* value : {"12345", "xxxxx", "250", "60"}) hidden.append(value).push_back('\0');
  const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
  const steady_clock::time_point deadline = steady_clock::now() + std::chrono::seconds(30);
  std::string listed;
  while ((listed = ReadText(cmdline).value_or("")) != hidden && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(listed, hidden);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the worker did not wait";
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  EXPECT_EQ(Read("12345.zb"), kBalance1000);
}

TEST_F(SlowpayTest, ConcurrentCreditsAllCount) {
  Write("12345.zb", AccountText(12345, 54321, 0));
  int32_t expected = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Holding the account's lock while the workers start makes them all
    // contend for it at once when it is released. The lock file is the
    // working folder's: taken from inside it.
    const fs::path here = fs::current_path();
    fs::current_path(work_);
    std::unique_ptr<platform::Lock> held =
        platform::Lock::Take(account::AccountLockSlot("12345"), platform::Lock::Wait::kYes);
    fs::current_path(here);
    ASSERT_NE(held, nullptr);
    std::vector<pid_t> workers;
    for (int amount = 1; amount <= 20; ++amount) {
      workers.push_back(Start({"12345", "54321", std::to_string(amount), "0"}));
      expected += amount;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.reset();
    for (const pid_t pid : workers) ExpectEndsWithZero(pid, std::chrono::seconds(30));
    EXPECT_EQ(Read("12345.zb"), AccountText(12345, 54321, expected));
  }
}

// The balance on file; fails the test unless the file holds the account's
// three numbers consistently.
std::optional<int32_t> BalanceOnFile(const std::optional<std::string>& text) {
  if (!text) {
    ADD_FAILURE() << "the account file is missing";
    return std::nullopt;
  }
  const std::optional<account::AccountNumbers> stored = account::ParseAccountFile(*text);
  if (!stored) {
    ADD_FAILURE() << "the account file is damaged: \"" << *text << "\"";
    return std::nullopt;
  }
  const account::AccountNumbers plain = account::Decrypt(*stored, 54321);
  EXPECT_EQ(plain.Pass, 54321);
  EXPECT_EQ(plain.AccNum, 12345);
  return plain.Balance;
}

TEST_F(SlowpayTest, KilledWorkersLeaveACompleteFile) {
  Write("12345.zb", AccountText(12345, 54321, 0));

  // How long one credit takes, to spread the kills over a worker's life.
  const steady_clock::time_point start = steady_clock::now();
  Run({"12345", "54321", "1", "0"});
  const auto lifetime =
      std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - start);
  int32_t balance = 1;
  ASSERT_EQ(BalanceOnFile(Read("12345.zb")), balance);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> offset(0, 2 * lifetime.count());
  const int32_t amounts[] = {1, 2, 4};
  const steady_clock::time_point stop = steady_clock::now() + std::chrono::seconds(8);
  int rounds = 0;
  int killed_in_flight = 0;
  for (; rounds < 500 && steady_clock::now() < stop; ++rounds) {
    // Three workers contend for the file; one of them is killed at a random
    // moment, perhaps while it holds the lock or writes the file.
    const size_t victim = random() % std::size(amounts);
    std::vector<pid_t> workers;
    for (size_t i = 0; i < std::size(amounts); ++i) {
      workers.push_back(Start({"12345", "54321", std::to_string(amounts[i]), "0"},
                              i == victim ? Output::kDiscarded : Output::kCollected));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(offset(random)));
    kill(workers[victim], SIGKILL);
    for (size_t i = 0; i < workers.size(); ++i) {
      int status = 0;
      ASSERT_EQ(waitpid(workers[i], &status, 0), workers[i]);
      if (i == victim && WIFSIGNALED(status)) {
        ++killed_in_flight;
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      }
    }
    const std::optional<int32_t> now = BalanceOnFile(Read("12345.zb"));
    ASSERT_TRUE(now.has_value()) << "after round " << rounds;
    // The killed worker's credit may or may not have landed; the others'
    // always do.
    const int32_t credited = *now - balance;
    EXPECT_TRUE(credited == 7 || credited == 7 - amounts[victim])
        << "credited " << credited << " in round " << rounds;
    balance = *now;
  }
  EXPECT_GT(killed_in_flight, 0) << "no kill landed while a worker ran";

  Run({"12345", "54321", "1000", "0"});
  EXPECT_EQ(BalanceOnFile(Read("12345.zb")), balance + 1000);
}

}  // namespace
