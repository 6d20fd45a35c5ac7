#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "testing/live_session.h"
#include "testing/session_fixture.h"

namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;

const char kSignIn[] =
    "Please input your Account number: *****\n"
    "Please input your password: *****\n";
const char kAmount[] = "Please input your amount of deposit: ";
// Opens with a line end because the typed amount stands on the line of its prompt.
const char kAccepted[] =
    "\nDeposit Successful\n"
    "Please wait...We are processing your transaction.\n"
    "This will take 1-10 minutes\n"
    "Print Recipt? (Y/N)\n";

// How one worker was started, from its record.
struct WorkerRecord {
  // in order, without the program's name
  std::vector<std::string> args;
  std::vector<std::string> input;  // the lines on its standard input
  // the worker's session, 0 if the record names none
  pid_t sid = 0;
  // open descriptors by number, each with what it leads to, such as 1 with "/dev/null"
  std::map<int, std::string> fds;
};

// Each line is a key, a space and a value: "arg 250" adds the argument 250. Repeated "arg" and
// "input" lines keep their order, and unknown keys are passed over.
WorkerRecord ParseRecord(const std::string& text) {
  WorkerRecord record;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first space splits, so a value may hold more. Without one, npos + 1 wraps to 0 and
    // key and value are both the whole line.
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    if (key == "arg") record.args.push_back(value);
    if (key == "input") record.input.push_back(value);
    if (key == "sid") record.sid = std::atoi(value.c_str());
    if (key == "fd") {
      const size_t target = value.find(' ');
      // For "fd 1 /dev/null" the value is "1 /dev/null": atoi stops at the space and gives 1, and
      // the rest is the target.
      record.fds[std::atoi(value.c_str())] = value.substr(target + 1);
    }
  }
  return record;
}

// The records there at this moment. A directory is listed in no particular order, so with several
// workers the first record need not be the first deposit's.
std::vector<WorkerRecord> RecordsNow() {
  std::vector<WorkerRecord> records;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("worker-", 0) == 0 && entry.path().extension() == ".txt") {
      records.push_back(ParseRecord(ReadFileText(entry.path().string())));
    }
  }
  return records;
}

// The workers' records once there are |count| of them (or after |seconds|).
std::vector<WorkerRecord> WaitForRecords(size_t count, int seconds = 15) {
  // The default of 15 seconds makes at most 150 waits of 100 ms. Running out of time is not
  // reported here: the caller has to check the size of what it gets.
  for (int waited = 0; waited < seconds * 10 && RecordsNow().size() < count; ++waited) {
    usleep(100 * 1000);
  }
  return RecordsNow();
}

// The delays that a deposit drawing its delay between |from| and |to| can
// have: the generator seeded with the time in seconds, r mod 10 + 1.
std::set<std::string> PossibleDelays(time_t from, time_t to) {
  std::set<std::string> delays;
  // The second in which teller drew is unknown, so each one from |from| to |to| is tried, both
  // included. This holds only as long as the formula matches the draw in Bank::Deposit.
  for (time_t t = from; t <= to; ++t) {
    std::srand(static_cast<unsigned>(t));
    delays.insert(std::to_string(std::rand() % 10 + 1));
  }
  return delays;
}

// A worker started detached: a session of its own, a pipe on its standard
// input, the null device on its standard output and error and no other
// descriptor of teller's.
void ExpectDetached(const WorkerRecord& worker) {
  EXPECT_NE(worker.sid, getsid(0));
  // A fourth descriptor would be one that teller passed on. The check also guards the at() calls
  // below, and as an ASSERT it leaves only this function: the calling test goes on.
  ASSERT_EQ(worker.fds.size(), 3u);
  EXPECT_EQ(worker.fds.at(0).rfind("pipe:", 0), 0u) << worker.fds.at(0);
  EXPECT_EQ(worker.fds.at(1), "/dev/null");
  EXPECT_EQ(worker.fds.at(2), "/dev/null");
}

// The pending deposits on file.
std::vector<std::string> PendingNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    // Matches the files of any account, such as those starting "12345.pending-".
    if (name.find(".pending-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The processes whose parent is |parent| and that have ended without being
// waited for.
int ZombieChildren(pid_t parent) {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // Entries such as "self" or "meminfo" give 0, so only the numbered folders of processes are
    // read.
    if (std::atoi(entry.path().filename().c_str()) <= 0) continue;
    // The command name in parentheses may hold spaces: read after it.
    const std::string stat = ReadFileText((entry.path() / "stat").string());
    // The last ')' is the one that ends the name, since the name may hold others: "7 (a) b) Z 5"
    // leaves state Z and parent 5.
    const size_t name_end = stat.rfind(')');
    // A process gone since the listing leaves no text to read and is passed over.
    if (name_end == std::string::npos) continue;
    std::istringstream fields(stat.substr(name_end + 1));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (state == 'Z' && ppid == parent) ++zombies;
  }
  return zombies;
}

// The running process whose executable is |path|, or 0.
pid_t ProcessOf(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    // With an error code, a link that is missing or may not be read is passed over instead of
    // throwing and ending the test.
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && exe == path) return std::atoi(entry.path().filename().c_str());
  }
  return 0;
}

// A copy of teller in "bin/" of the test folder, the stand-in worker
// beside it as "slowpay"; accounts 12345 (password 54321, balance 700) and
// 01234 (password 00077, balance 10).
class DepositTest : public ::testing::Test {
 protected:
  // dir_ is constructed before this body runs, so the relative names here already belong to the
  // test folder.
  DepositTest() {
    std::filesystem::create_directory("bin");
    std::filesystem::copy_file(testing_support::BinPath("teller"), "bin/teller");
    std::filesystem::copy_file(ZELB_STAND_IN_WORKER, "bin/slowpay");
    teller_ = dir_.path() + "/bin/teller";
    WriteAccount("12345", 54321, 700);
    WriteAccount("01234", 77, 10);
  }

  testing_support::SessionResult RunTellerCopy(const std::string& input) {
    return testing_support::RunSession(teller_, input);
  }

  TempDir dir_;
  std::string teller_;
};

// The password never stands on the worker's command line, where every
// user of the machine can read it: the worker gets "-" in its place and the
// name of the deposit's file on its standard input.
TEST_F(DepositTest, WorkerGetsTheCommandsWordsAndItsDepositByName) {
  struct Case {
    std::string keys;  // sign-in and amount
    std::string amount_shown;
    std::vector<std::string> args;  // without the delay
    std::string event;
  } const cases[] = {
      {"12345\r54321\r250\r", "250", {"12345", "-", "250"}, "12345 Deposit $250 Approved"},
      {"01234\r00077\r5\r", "5", {"01234", "-", "5"}, "1234 Deposit $5 Approved"},
      {"12345\r54321\r00250\r", "00250", {"12345", "-", "00250"}, "12345 Deposit $250 Approved"},
      {"12345\r54321\r\r", "", {"12345", "-"}, "12345 Deposit N/A Approved"},
  };
  for (const Case& c : cases) {
    // The account as typed, which also names its files; the log shows its value, 1234 for 01234.
    const std::string acc = c.args[0];
    // The rows share one folder, so the records and pending deposits of the row before go first;
    // otherwise the checks for exactly one of each would fail.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("worker-", 0) == 0 || name.find(".pending-") != std::string::npos) {
        std::filesystem::remove(entry.path());
      }
    }
    std::filesystem::remove("log.html");
    const std::string account_file = ReadFileText(acc + ".zb");
    // The two times enclose teller's draw, so the delay must be one that a second between them
    // gives.
    const time_t before = std::time(nullptr);
    const auto result = RunTellerCopy("1\n2\n" + c.keys + "n\n7\n");
    const time_t after = std::time(nullptr);
    EXPECT_EQ(result.status, 0) << c.keys;
    EXPECT_EQ(result.err, "") << c.keys;
    EXPECT_EQ(Normalized(result.out), kStartToMainMenu + std::string("[clear][banner]") + kSignIn +
                                          kAmount + c.amount_shown + kAccepted + "[clear]" +
                                          kMainMenu)
        << c.keys;
    const std::string signed_in =
        std::to_string(std::atoi(acc.c_str())) + " Open Account N/A Approved";
    EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{signed_in, c.event})) << c.keys;

    const std::vector<WorkerRecord> workers = WaitForRecords(1);
    ASSERT_EQ(workers.size(), 1u) << c.keys;
    const WorkerRecord& worker = workers[0];
    // One more than the row lists, for the delay at the end. The empty amount is not passed at
    // all, which leaves three: the account, "-" and the delay.
    ASSERT_EQ(worker.args.size(), c.args.size() + 1) << c.keys;
    EXPECT_EQ(std::vector<std::string>(worker.args.begin(), worker.args.end() - 1), c.args);
    EXPECT_EQ(PossibleDelays(before, after).count(worker.args.back()), 1u)
        << "delay " << worker.args.back();
    // Compared as whole lists: the worker must have read one line for each pending file, holding
    // its name. The size check that follows rules out two empty lists.
    EXPECT_EQ(worker.input, PendingNames());
    ASSERT_EQ(PendingNames().size(), 1u);
    EXPECT_EQ(PendingNames()[0].rfind(acc + ".pending-", 0), 0u);
    ExpectDetached(worker);
    EXPECT_EQ(ReadFileText(acc + ".zb"), account_file) << "teller credits nothing itself";
  }
}

TEST_F(DepositTest, DelayIsOneToTenMinutes) {
  std::string input = "1\n";
  // Each deposit signs in anew and seeds the generator again. Those made within one second draw
  // the same delay, so the four are not expected to differ.
  for (int i = 0; i < 4; ++i) input += "2\n12345\r54321\r1\rn\n";
  const time_t before = std::time(nullptr);
  RunTellerCopy(input + "7\n");
  const std::set<std::string> possible = PossibleDelays(before, std::time(nullptr));
  const std::vector<WorkerRecord> workers = WaitForRecords(4);
  ASSERT_EQ(workers.size(), 4u);
  for (const WorkerRecord& worker : workers) {
    ASSERT_EQ(worker.args.size(), 4u);
    const int delay = std::atoi(worker.args[3].c_str());
    EXPECT_GE(delay, 1);
    EXPECT_LE(delay, 10);
    EXPECT_EQ(possible.count(worker.args[3]), 1u) << delay;
  }
}

TEST_F(DepositTest, SumBeyondTheLargestBalanceIsRefused) {
  // 2147483000 + 647 = 2147483647, the largest 32-bit value: 647 just fits and 648 is one too
  // many.
  WriteAccount("12345", 54321, 2147483000);
  const auto result = RunTellerCopy("1\n2\n12345\r54321\r99999999999\r648\r647\ry\n7\n");
  const std::string too_large = "\nThe amount is too large\n";
  EXPECT_EQ(Normalized(result.out), kStartToMainMenu + std::string("[clear][banner]") + kSignIn +
                                        kAmount + "99999999999" + too_large + kAmount + "648" +
                                        too_large + kAmount + "647" + kAccepted + "[clear]" +
                                        kMainMenu);
  // The eleven nines are logged as 2147483647, the largest value an amount can take. The sign-in
  // stands there once, as a refused amount is asked for again without a new one.
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{
                                "12345 Open Account N/A Approved",
                                "12345 Deposit $2147483647 Rejected",
                                "12345 Deposit $648 Rejected",
                                "12345 Deposit $647 Approved",
                            }));
  const std::vector<WorkerRecord> workers = WaitForRecords(1);
  // The two refused amounts start no worker.
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_EQ(workers[0].args[2], "647");
}

// What is pending counts as well: each deposit says "Deposit Successful"
// only if the balance and every deposit still pending, with it, stay within
// the 32-bit range.
TEST_F(DepositTest, DepositsStillPendingCountTowardsTheLargestBalance) {
  WriteAccount("12345", 54321, 0);
  // The balance on file stays 0 throughout. With 2000000000 pending, a second 2000000000 would
  // make 4000000000, while 147483647 brings the sum to exactly 2147483647.
  const auto result = RunTellerCopy(
      "1\n2\n12345\r54321\r2000000000\rn\n2\n12345\r54321\r2000000000\r"
      "147483647\rn\n7\n");
  const std::string out = Normalized(result.out);
  EXPECT_NE(out.find(kAmount + std::string("2000000000") + kAccepted), std::string::npos);
  EXPECT_NE(out.find(kAmount + std::string("2000000000\nThe amount is too large\n") + kAmount +
                     "147483647" + kAccepted),
            std::string::npos);
  // The second sign-in logs N/A rather than the first deposit's amount, because Bank::Deposit
  // clears Amt before it signs the customer in.
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{
                                "12345 Open Account N/A Approved",
                                "12345 Deposit $2000000000 Approved",
                                "12345 Open Account N/A Approved",
                                "12345 Deposit $2000000000 Rejected",
                                "12345 Deposit $147483647 Approved",
                            }));
  // Two files for three attempts: the refused one left none.
  EXPECT_EQ(PendingNames().size(), 2u);
}

TEST_F(DepositTest, BalanceStaysTheOldOneAndTheReceiptShowsTheDeposit) {
  FakePrinter printer;
  const auto result = RunTellerCopy("1\n2\n12345\r54321\r250\ry\n4\n12345\r54321\rn\n7\n");
  // The inquiry comes after the deposit in the same session and must still show 700, not 950.
  EXPECT_NE(Normalized(result.out).find("\tYour account balance is:700\n"), std::string::npos);
  // A deposit's receipt bears the amount without the dollar sign that a balance receipt has.
  EXPECT_EQ(WithoutClock(ReadFileText("recipt.txt")), ExpectedReceipt("Deposit", "12345", "250"));
  EXPECT_EQ(BalanceOnFile("12345", 54321), 700);
}

TEST_F(DepositTest, WorkerNotFoundStillLogsTheDeposit) {
  std::filesystem::remove("bin/slowpay");
  // Kept as a string of its own, since the setenv below may invalidate the pointer that getenv
  // returned.
  const std::string saved_path = std::getenv("PATH");
  // With the copy beside teller removed and PATH leading nowhere, there is no worker to find.
  setenv("PATH", "/nonexistent", 1);
  const auto result = RunTellerCopy("1\n2\n12345\r54321\r250\rn\n7\n");
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(result.status, 0);
  // The customer's screen goes on as usual and only standard error tells of the failed start. The
  // deposit was on file and logged as Approved before the start was tried.
  EXPECT_NE(result.err, "");
  EXPECT_NE(result.out.find("Print Recipt? (Y/N)"), std::string::npos);
  EXPECT_EQ(LoggedEvents().back(), "12345 Deposit $250 Approved");
}

TEST_F(DepositTest, WorkerThatEndedLeavesNoZombie) {
  // The session is held open at the receipt question, because a zombie lasts only as long as its
  // parent runs without waiting for it.
  testing_support::LiveSession teller(teller_, testing_support::LiveSession::Console::kPipe);
  teller.Send("1\n2\n12345\r54321\r250\r");
  ASSERT_TRUE(teller.WaitFor("Print Recipt? (Y/N)\n"));
  // The record shows that a worker did run; without it, finding no zombie would prove nothing.
  ASSERT_EQ(WaitForRecords(1).size(), 1u);
  usleep(200 * 1000);  // the worker's last moments after its record
  // The links under /proc hold resolved paths, so the path to compare must be canonical.
  const pid_t teller_pid = ProcessOf(std::filesystem::canonical(teller_).string());
  ASSERT_NE(teller_pid, 0);
  EXPECT_EQ(ZombieChildren(teller_pid), 0);
  teller.Send("n\n7\n");
  EXPECT_EQ(teller.Wait(), 0);
}

TEST_F(DepositTest, WorkerOutlivesTellerAndItsTerminal) {
  // Set only while the session starts: teller takes it from this process and the worker from
  // teller. Unsetting it keeps it from the workers of later tests.
  setenv("ZELB_WORKER_WAIT", "4", 1);
  testing_support::LiveSession teller(teller_, testing_support::LiveSession::Console::kTerminal);
  unsetenv("ZELB_WORKER_WAIT");
  // On a terminal the menu answers end with \r, as its Enter key sends, where the piped sessions
  // use \n.
  teller.Send("1\r");
  ASSERT_TRUE(teller.WaitFor("(6) Change language"));
  teller.Send("2\r");
  ASSERT_TRUE(teller.WaitFor("Please input your Account number: "));
  teller.Send("12345\r54321\r250\r");
  ASSERT_TRUE(teller.WaitFor("Print Recipt? (Y/N)"));
  teller.Send("n\r");
  ASSERT_TRUE(teller.WaitFor("(6) Change language"));
  teller.Send("7\r");
  ASSERT_EQ(teller.Wait(), 0);
  teller.CloseTerminal();
  // With no record yet, the one awaited below must be written after teller has ended and its
  // terminal is closed, which shows that neither took the worker along.
  ASSERT_TRUE(RecordsNow().empty()) << "the worker recorded before teller ended";
  const std::vector<WorkerRecord> workers = WaitForRecords(1);
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_EQ(workers[0].args.size(), 4u);
  ExpectDetached(workers[0]);
}

}  // namespace
