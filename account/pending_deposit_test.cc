#include "account/pending_deposit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "account/account_store.h"
#include "platform/clock.h"
#include "testing/account_fixture.h"
#include "testing/temp_dir.h"

namespace account {
namespace {

using testing_support::FileExists;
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

TEST(PendingDepositTest, RecordsAWholeOwnerOnlyFileWithoutTheClearPassword) {
  TempDir dir;
  WriteTestAccount(5000);
  const int64_t before = platform::SecondsSinceEpoch();
  std::string first;
  std::string second;
  ASSERT_EQ(RecordPendingDeposit("12345", 100, 600, &first), RecordResult::kRecorded);
  ASSERT_EQ(RecordPendingDeposit("12345", 100, 600, &second), RecordResult::kRecorded);
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"12345.zb", first, second}));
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
  std::string name;
  for (const char* acc : {"", "123456", "12a45", "../1", "11111"}) {
    EXPECT_EQ(RecordPendingDeposit(acc, 100, 600, &name), RecordResult::kFailed) << acc;
  }
  EXPECT_EQ(FolderNames().size(), 3u);
}

// An accepted deposit is never dropped for the 32-bit range: what is
// pending counts, so the deposit that would pass it is refused up front.
TEST(PendingDepositTest, DepositsStillPendingCountTowardsTheLargestBalance) {
  TempDir dir;
  WriteTestAccount(0);
  std::string name;
  ASSERT_EQ(RecordPendingDeposit("12345", 2000000000, 0, &name), RecordResult::kRecorded);
  EXPECT_EQ(RecordPendingDeposit("12345", 2000000000, 0, &name), RecordResult::kTooLarge);
  ASSERT_EQ(RecordPendingDeposit("12345", 147483647, 0, &name), RecordResult::kRecorded);
  EXPECT_EQ(RecordPendingDeposit("12345", 1, 0, &name), RecordResult::kTooLarge);
  SettleDueDeposits(platform::SecondsSinceEpoch());
  EXPECT_EQ(TestAccountBalance(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

TEST(PendingDepositTest, CreditsWhatIsDueOnceAndNothingEarlier) {
  TempDir dir;
  WriteTestAccount(5000);
  PutDeposit(100, 1000);
  PutDeposit(200, 2000);
  SettleDueDeposits(999);
  EXPECT_EQ(TestAccountBalance(), 5000);
  SettleDueDeposits(1500);
  SettleDueDeposits(1500);
  EXPECT_EQ(TestAccountBalance(), 5100);
  SettleDueDeposits(2000);
  EXPECT_EQ(TestAccountBalance(), 5300);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

TEST(PendingDepositTest, DepositsTheWorkerWouldRefuseGoWithoutCredit) {
  const struct {
    int32_t balance;
    int32_t pass;
    int32_t amount;
  } cases[] = {
      {5000, 11111, 100},                                     // not the account's password
      {std::numeric_limits<int32_t>::max() - 10, kPass, 100},  // beyond 32 bits
      {5000, kPass, -100},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteTestAccount(c.balance);
    PutDeposit(c.amount, 10, c.pass);
    SettleDueDeposits(10);
    EXPECT_EQ(TestAccountBalance(), c.balance);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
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
    SettleDueDeposits(due + 1);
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
  SettleDueDeposits(10);
  EXPECT_EQ(TestAccountBalance(), 5100);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

// A deposit waits for its account: it may be opened later, or its file
// restored.
TEST(PendingDepositTest, ADepositForAnAccountWithoutAFileStays) {
  TempDir dir;
  const std::string name = PutDeposit(100, 10);
  SettleDueDeposits(10);
  SettleDeposit(name);
  EXPECT_EQ(FolderNames(), std::set<std::string>{name});
  WriteTestAccount(5000);
  SettleDueDeposits(10);
  EXPECT_EQ(TestAccountBalance(), 5100);
}

TEST(PendingDepositTest, AFailedWriteStaysForTheNextStart) {
  TempDir dir;
  WriteTestAccount(5000);
  const std::string name = PutDeposit(100, 10);
  // A folder at the account's temporary name: its replacement cannot be
  // written, as on a full disk.
  std::filesystem::create_directory("12345.zb.new");
  SettleDueDeposits(10);
  EXPECT_EQ(TestAccountBalance(), 5000);
  EXPECT_TRUE(FileExists(name));
  // Nothing else may change the account meanwhile.
  EXPECT_EQ(UpdateAccountFile("12345", [](AccountNumbers*) { return true; }), UpdateResult::kFailed);
  std::filesystem::remove("12345.zb.new");
  SettleDueDeposits(10);
  SettleDueDeposits(10);
  EXPECT_EQ(TestAccountBalance(), 5100);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

}  // namespace
}  // namespace account
