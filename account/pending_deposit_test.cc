#include "account/pending_deposit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "testing/temp_dir.h"

namespace account {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

constexpr int32_t kPass = 54321;

void PutAccount(int32_t balance) {
  WriteFileText("12345.zb", FormatAccountFile(Encrypt({12345, kPass, balance})));
}

int32_t BalanceOnFile() { return Decrypt(*ReadAccountFile("12345"), kPass).Balance; }

// The names in the folder, the lock file aside: every program makes it on
// first use, and it stays.
std::set<std::string> Names() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.insert(entry.path().filename().string());
  }
  names.erase(platform::kLockFileName);
  return names;
}

// A deposit of |amount| whose credit began on an account that held
// |before_balance|, as a program stopped half way leaves it.
PendingDeposit Applying(int32_t before_balance, int32_t amount) {
  PendingDeposit deposit;
  deposit.state = PendingDeposit::State::kApplying;
  deposit.acc = "12345";
  deposit.amount = amount;
  deposit.due = 100;
  deposit.pass_enc = Encrypt({0, kPass, 0}).Pass;
  deposit.before = Encrypt({12345, kPass, before_balance});
  deposit.after = Encrypt({12345, kPass, before_balance + amount});
  return deposit;
}

TEST(PendingDepositTest, RecordsAWholeOwnerOnlyFileWithoutTheClearPassword) {
  TempDir dir;
  ASSERT_TRUE(RecordPendingDeposit("12345", kPass, 100, 1000));
  ASSERT_TRUE(RecordPendingDeposit("12345", kPass, 100, 1000));
  EXPECT_EQ(Names(), (std::set<std::string>{"12345.pending-1000-0", "12345.pending-1000-1"}));
  const std::string text = ReadFileText("12345.pending-1000-0");
  EXPECT_EQ(text, "pending\n12345\n100\n1000\n" + std::to_string(kPass ^ kMask) + "\n");
  EXPECT_EQ(text.find(std::to_string(kPass)), std::string::npos);
  struct stat info = {};
  stat("12345.pending-1000-0", &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  for (const char* acc : {"", "123456", "12a45", "../1"}) {
    EXPECT_FALSE(RecordPendingDeposit(acc, kPass, 100, 1000)) << acc;
  }
  EXPECT_EQ(Names().size(), 2u);
}

TEST(PendingDepositTest, ParsesOnlyWholeFiles) {
  const PendingDeposit applying = Applying(5000, 100);
  const std::string good = FormatPendingDeposit(applying);
  const auto parsed = ParsePendingDeposit(good);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(FormatPendingDeposit(*parsed), good);
  const std::string bad_texts[] = {
      "",
      good.substr(0, good.size() - 1),  // cut short
      "pending\n12345\n100\n1000\n1\n1 2 3\n",
      "pending\n12345\n1x0\n1000\n1\n",
      "pending\n123456\n100\n1000\n1\n",
      "pending\n12345\n100\n\n1\n",
      "applying\n12345\n100\n1000\n1\n",
      "done\n12345\n1\n1\n1\n",
  };
  for (const std::string& bad : bad_texts) {
    EXPECT_FALSE(ParsePendingDeposit(bad)) << bad;
  }
}

TEST(PendingDepositTest, CreditsWhatIsDueOnceAndNothingEarlier) {
  TempDir dir;
  PutAccount(5000);
  ASSERT_TRUE(RecordPendingDeposit("12345", kPass, 100, 1000));
  ASSERT_TRUE(RecordPendingDeposit("12345", kPass, 200, 2000));
  EXPECT_TRUE(HasPendingDeposit("12345", 100, 940, 1000));
  EXPECT_FALSE(HasPendingDeposit("12345", 100, 1001, 1060));
  EXPECT_FALSE(HasPendingDeposit("12345", 300, 0, 3000));
  SettleDueDeposits(999);
  EXPECT_EQ(BalanceOnFile(), 5000);
  SettleDueDeposits(1500);
  SettleDueDeposits(1500);
  EXPECT_EQ(BalanceOnFile(), 5100);
  SettleDueDeposits(2000);
  EXPECT_EQ(BalanceOnFile(), 5300);
  EXPECT_EQ(Names(), std::set<std::string>{"12345.zb"});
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
    PutAccount(c.balance);
    ASSERT_TRUE(RecordPendingDeposit("12345", c.pass, c.amount, 10));
    SettleDueDeposits(10);
    EXPECT_EQ(BalanceOnFile(), c.balance);
    EXPECT_EQ(Names(), std::set<std::string>{"12345.zb"});
  }
}

// A credit cut short is finished by whichever program next takes the
// account's lock: the settlement, or any other change of the account.
TEST(PendingDepositTest, CreditsCutShortAreFinishedOnce) {
  const struct {
    int32_t on_file;  // the account's balance when the program stopped
    int32_t after;    // once finished
    bool file_left;
  } cases[] = {
      {5000, 5100, false},  // stopped before the account was written
      {5100, 5100, false},  // stopped after it
      {7000, 7000, true},   // changed by something that knew nothing of it
  };
  for (const auto& c : cases) {
    for (const bool by_update : {false, true}) {
      SCOPED_TRACE(std::to_string(c.on_file) + (by_update ? " by an update" : " by settling"));
      TempDir dir;
      PutAccount(c.on_file);
      WriteFileText("12345.pending-100-0", FormatPendingDeposit(Applying(5000, 100)));
      if (by_update) {
        const UpdateResult result = UpdateAccountFile("12345", [](AccountNumbers* stored) {
          AccountNumbers plain = Decrypt(*stored, kPass);
          plain.Balance -= 50;
          *stored = Encrypt(plain);
          return true;
        });
        EXPECT_EQ(result, UpdateResult::kWritten);
      } else {
        SettleDueDeposits(0);
      }
      EXPECT_EQ(BalanceOnFile(), c.after - (by_update ? 50 : 0));
      EXPECT_EQ(FileExists("12345.pending-100-0"), c.file_left);
    }
  }
}

TEST(PendingDepositTest, AFailedWriteStaysForTheNextStart) {
  TempDir dir;
  PutAccount(5000);
  ASSERT_TRUE(RecordPendingDeposit("12345", kPass, 100, 10));
  // A folder at the account's temporary name: its replacement cannot be
  // written, as on a full disk.
  std::filesystem::create_directory("12345.zb.new");
  SettleDueDeposits(10);
  EXPECT_EQ(BalanceOnFile(), 5000);
  EXPECT_TRUE(FileExists("12345.pending-10-0"));
  // Nothing else may change the account meanwhile.
  EXPECT_EQ(UpdateAccountFile("12345", [](AccountNumbers*) { return true; }), UpdateResult::kFailed);
  std::filesystem::remove("12345.zb.new");
  SettleDueDeposits(10);
  SettleDueDeposits(10);
  EXPECT_EQ(BalanceOnFile(), 5100);
  EXPECT_EQ(Names(), std::set<std::string>{"12345.zb"});
}

TEST(PendingDepositTest, TemporariesOfUnwrittenDepositsAreRemoved) {
  TempDir dir;
  PutAccount(5000);
  ASSERT_TRUE(RecordPendingDeposit("12345", kPass, 100, 5000));
  WriteFileText("12345.pending-5000-0.new", "pend");  // its file exists: kept
  WriteFileText("12345.pending-7-0.new", "pend");     // never named: removed
  SettleDueDeposits(10);
  EXPECT_EQ(Names(), (std::set<std::string>{"12345.zb", "12345.pending-5000-0",
                                            "12345.pending-5000-0.new"}));
}

}  // namespace
}  // namespace account
