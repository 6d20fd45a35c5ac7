#include "account/pending_deposit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "account/account_store.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "testing/account_fixture.h"
#include "testing/operator_lines.h"
#include "testing/temp_dir.h"

namespace account {
namespace {

using testing_support::FileExists;
using testing_support::OperatorLines;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

constexpr int32_t kPass = kTestPass;

// Writes the record of a pending deposit to 12345 as the front end does,
// with |pass| as the deposit's password; its file's name.
std::string PutDeposit(int32_t amount, int64_t due, int32_t pass = kPass) {
  PendingDeposit deposit;
  deposit.acc = "12345";
  deposit.amount = amount;
  deposit.due = due;
  deposit.pass_enc = pass ^ kMask;
  const std::string name = FormatDepositName("12345", due, 0);
  WriteFileText(name, FormatPendingDeposit(deposit));
  return name;
}

// A deposit of |amount| to 12345 through the front end's hold, its event
// kept in |events|.
RecordResult Record(int32_t amount, int64_t delay, EventsKept& events, std::string* name) {
  HoldFailure failure;
  const std::unique_ptr<LockedAccount> account =
      LockedAccount::Open("12345", &failure, &events.writer);
  if (!account) return RecordResult::kFailed;
  return RecordPendingDeposit(*account, account->NewChange(12345, 3, amount), amount, delay, name);
}

void Settle(int64_t now) { StartUp(now, Program::kWorker, nullptr); }

TEST(PendingDepositTest, RecordsAWholeOwnerOnlyFileWithoutTheClearPassword) {
  TempDir dir;
  WriteTestAccount(5000);
  EventsKept events;
  const int64_t before = platform::SecondsSinceEpoch();
  std::string first;
  std::string second;
  ASSERT_EQ(Record(100, 600, events, &first), RecordResult::kRecorded);
  ASSERT_EQ(Record(100, 600, events, &second), RecordResult::kRecorded);
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"12345.zb", first, second}));
  ASSERT_EQ(events.written.size(), 2u);
  EXPECT_EQ(events.written[1].deposit, second);
  const std::optional<DepositName> named = ParseDepositName(first);
  ASSERT_TRUE(named);
  EXPECT_GE(named->due, before + 600);
  EXPECT_LE(named->due, platform::SecondsSinceEpoch() + 600);
  const std::string text = ReadFileText(first);
  EXPECT_EQ(text, "pending\n12345\n100\n" + std::to_string(named->due) + "\n" +
                      std::to_string(kPass ^ kMask) + "\n");
  EXPECT_EQ(text.find(std::to_string(kPass)), std::string::npos);
  struct stat info = {};
  stat(first.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A due moment before 1970 names no deposit that any reader takes.
  std::string name;
  EXPECT_EQ(Record(100, -before - 1000, events, &name), RecordResult::kFailed);
  EXPECT_EQ(FolderNames().size(), 3u);
  EXPECT_EQ(events.written.size(), 2u);
}

// An accepted deposit is never dropped for the 32-bit range: what is
// pending counts, so the deposit that would pass it is refused up front.
TEST(PendingDepositTest, DepositsStillPendingCountTowardsTheLargestBalance) {
  TempDir dir;
  WriteTestAccount(0);
  EventsKept events;
  std::string name;
  ASSERT_EQ(Record(2000000000, 0, events, &name), RecordResult::kRecorded);
  EXPECT_EQ(Record(2000000000, 0, events, &name), RecordResult::kTooLarge);
  ASSERT_EQ(Record(147483647, 0, events, &name), RecordResult::kRecorded);
  EXPECT_EQ(Record(1, 0, events, &name), RecordResult::kTooLarge);
  Settle(platform::SecondsSinceEpoch());
  EXPECT_EQ(TestAccountBalance(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

// The count reads every deposit pending: one it cannot read, or one it must
// set aside, refuses the deposit, since it might have passed the range.
TEST(PendingDepositTest, ADepositPendingThatCannotBeCountedRefusesTheDeposit) {
  const struct {
    const char* name;
    std::string text;  // "" for a folder at the deposit's name
    const char* set_aside;
  } cases[] = {
      {"unreadable", "", nullptr},
      {"no record", "pending\n12345\n", ".damaged"},
      {"a negative amount",
       "pending\n12345\n-2000000000\n100\n" + std::to_string(kPass ^ kMask) + "\n", ".refused"},
      {"another password", "pending\n12345\n100\n100\n" + std::to_string(11111 ^ kMask) + "\n",
       ".refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteTestAccount(0);
    EventsKept events;
    if (c.text.empty()) {
      std::filesystem::create_directory("12345.pending-100-0");
    } else {
      WriteFileText("12345.pending-100-0", c.text);
    }
    std::string name;
    EXPECT_EQ(Record(1000, 600, events, &name), RecordResult::kFailed);
    EXPECT_TRUE(events.written.empty());
    if (c.set_aside) {
      EXPECT_EQ(ReadFileText(std::string("12345.pending-100-0") + c.set_aside), c.text);
      EXPECT_EQ(Record(1000, 600, events, &name), RecordResult::kRecorded);
    } else {
      EXPECT_EQ(FolderNames(), (std::set<std::string>{"12345.zb", "12345.pending-100-0"}));
    }
  }
}

TEST(PendingDepositTest, CreditsWhatIsDueOnceAndNothingEarlier) {
  TempDir dir;
  WriteTestAccount(5000);
  PutDeposit(100, 1000);
  PutDeposit(200, 2000);
  Settle(999);
  EXPECT_EQ(TestAccountBalance(), 5000);
  Settle(1500);
  Settle(1500);
  EXPECT_EQ(TestAccountBalance(), 5100);
  Settle(2000);
  EXPECT_EQ(TestAccountBalance(), 5300);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

// Never deleted without its credit: a deposit the worker refuses is kept
// aside, and a second one at the same name never replaces the first.
TEST(PendingDepositTest, DepositsTheWorkerRefusesAreSetAsideWithoutCredit) {
  const struct {
    int32_t balance;
    int32_t pass;
    int32_t amount;
  } cases[] = {
      {5000, 11111, 100},                                      // not the account's password
      {std::numeric_limits<int32_t>::max() - 10, kPass, 100},  // beyond 32 bits
      {5000, kPass, -100},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteTestAccount(c.balance);
    const std::string first = ReadFileText(PutDeposit(c.amount, 10, c.pass));
    Settle(10);
    const std::string second = ReadFileText(PutDeposit(c.amount + 1, 10, c.pass));
    Settle(10);
    EXPECT_EQ(TestAccountBalance(), c.balance);
    EXPECT_EQ(ReadFileText("12345.pending-10-0.refused"), first);
    EXPECT_EQ(ReadFileText("12345.pending-10-0.refused-1"), second);
    EXPECT_EQ(FolderNames().size(), 3u);
  }
}

// The worker's own deposit is credited by its name when its delay ends,
// whatever its clock says of the due time: a clock behind or ahead, a late
// start.
TEST(PendingDepositTest, ADepositSettledByNameIsCreditedOnceWhateverItsDueTime) {
  const int64_t now = platform::SecondsSinceEpoch();
  for (const int64_t due : {now + 1, now + 3600, now + 366 * 86400, now - 61}) {
    SCOPED_TRACE(due - now);
    TempDir dir;
    WriteTestAccount(5000);
    const std::string name = PutDeposit(100, due);
    SettleDeposit(name);
    SettleDeposit(name);
    Settle(due + 1);
    EXPECT_EQ(TestAccountBalance(), 5100);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
  }
  TempDir dir;
  WriteTestAccount(5000);
  const std::string name = PutDeposit(100, now);
  for (const std::string& other :
       {"../" + name, name + ".new", std::string("12345.zb"), std::string("54321.pending-1-0")}) {
    SettleDeposit(other);
  }
  EXPECT_EQ(TestAccountBalance(), 5000);
  EXPECT_TRUE(FileExists(name));
}

TEST(PendingDepositTest, RecordsWithCrLfLineEndsAreSettled) {
  TempDir dir;
  WriteTestAccount(5000);
  const std::string name = PutDeposit(100, 10);
  WriteFileText(name, platform::WithLineEnds(ReadFileText(name), platform::LineEnd::kCrLf));
  Settle(10);
  EXPECT_EQ(TestAccountBalance(), 5100);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

// A deposit waits for its account's file to come back; an account opened
// anew at the number is another customer's, whatever its password.
TEST(PendingDepositTest, ADepositWaitsForItsAccountAndNeverGoesToANewOne) {
  TempDir dir;
  const std::string name = PutDeposit(100, 10);
  Settle(10);
  SettleDeposit(name);
  EXPECT_EQ(FolderNames(), std::set<std::string>{name});
  WriteTestAccount(5000);
  Settle(10);
  EXPECT_EQ(TestAccountBalance(), 5100);
  for (const int32_t new_pass : {kPass, 11111}) {
    std::filesystem::remove("12345.zb");
    const std::string text = ReadFileText(PutDeposit(200, 10));
    HoldFailure failure;
    const std::unique_ptr<LockedAccount> account = LockedAccount::Hold("12345", &failure);
    ASSERT_TRUE(account);
    ASSERT_EQ(account->Create(Encrypt({12345, new_pass, 0})), platform::CreateResult::kCreated);
    EXPECT_EQ(ReadFileText(name + ".earlier-account"), text);
  }
  Settle(10);
  EXPECT_EQ(BalanceOnFile("12345", 11111), 0);
}

// A credit that fails part way stops the account's work: nothing else is
// credited on top, and every change waits until the next holder finished it.
TEST(PendingDepositTest, AFailedCreditStopsTheHoldAndIsFinishedByTheNext) {
  // A folder at a temporary name: its file cannot be written, as on a full
  // disk. Either step of the credit.
  for (const char* blocked : {"12345.zb.new", "12345.credit.new"}) {
    SCOPED_TRACE(blocked);
    TempDir dir;
    WriteTestAccount(5000);
    PutDeposit(100, 10);
    PendingDeposit second;
    second.acc = "12345";
    second.amount = 200;
    second.due = 11;
    second.pass_enc = kPass ^ kMask;
    WriteFileText("12345.pending-11-0", FormatPendingDeposit(second));
    std::filesystem::create_directory(blocked);
    OperatorLines lines;
    Settle(11);
    // The start tells why the credit failed, naming the file it replaces.
    const std::string target(blocked, std::string_view(blocked).size() - 4);
    EXPECT_EQ(lines.Take(), std::vector<std::string>{target + ": replace: File exists"});
    EXPECT_EQ(TestAccountBalance(), 5000);
    // The second deposit is left as it was, not credited on top.
    EXPECT_EQ(ReadFileText("12345.pending-11-0"), FormatPendingDeposit(second));
    std::filesystem::remove(blocked);
    Settle(11);
    Settle(11);
    EXPECT_EQ(TestAccountBalance(), 5300);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
  }
  TempDir dir;
  WriteTestAccount(5000);
  PutDeposit(100, 10);
  std::filesystem::create_directory("12345.zb.new");
  OperatorLines lines;
  Settle(10);
  EXPECT_TRUE(FileExists("12345.credit"));
  const auto nothing = [](AccountNumbers*, const PendingDeposits&) { return true; };
  EXPECT_EQ(UpdateAccountFile("12345", nothing), UpdateResult::kFailed);
  std::filesystem::remove("12345.zb.new");
  EXPECT_EQ(UpdateAccountFile("12345", nothing), UpdateResult::kWritten);
  EXPECT_EQ(lines.Take(), (std::vector<std::string>{
                              "12345.zb: replace: File exists",
                              "12345: account blocked: 12345.zb: replace: File exists",
                              "12345.pending-10-0: credit finished",
                          }));
  EXPECT_EQ(TestAccountBalance(), 5100);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

// One listing serves the whole start: the log's copy goes when no event is
// being written, and stays while one is.
TEST(PendingDepositTest, TheStartRemovesScratchOnlyWhenTheFolderLockIsFree) {
  TempDir dir;
  WriteFileText("outfile.txt", "half a page");
  {
    const platform::FolderLock writing;
    ASSERT_TRUE(writing.held());
    StartUp(0, Program::kTeller, nullptr);
    EXPECT_TRUE(FileExists("outfile.txt"));
  }
  StartUp(0, Program::kTeller, nullptr);
  EXPECT_FALSE(FileExists("outfile.txt"));
}

}  // namespace
}  // namespace account
