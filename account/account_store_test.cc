/*
 * Checks the locks, file creation, updates and the deposit journal on real files in a temporary
 * folder. The journal tests place an account and a deposit file by hand as a stopped program could
 * have left them, then run TakeFifty: its UpdateAccountFile call opens the account, which first
 * deals with the deposit file and only then takes 50 off. The balance and the files that remain
 * show which path was taken. The last test covers the removal of leftover temporary files.
 */
#include "account/account_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/folder.h"
#include "testing/account_fixture.h"
#include "testing/temp_dir.h"

namespace account {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

constexpr int32_t kPass = kTestPass;

UpdateResult TakeFifty() {
  return UpdateAccountFile("12345", [](AccountNumbers* stored) {
    AccountNumbers plain = Decrypt(*stored, kPass);
    plain.Balance -= 50;
    *stored = Encrypt(plain);
    return true;
  });
}

TEST(AccountStoreTest, EveryAccountValueHasALockOfItsOwn) {
  std::set<uint64_t> slots = {0};  // the folder lock's
  for (int length = 1; length <= 5; ++length) {
    int values = 1;
    for (int i = 0; i < length; ++i) values *= 10;
    for (int value = 0; value < values; ++value) {
      std::string acc = std::to_string(value);
      // Pads with zeros to the length, so 7 at length three is "007", a different account from "7"
      // with a slot of its own.
      acc.insert(0, length - acc.size(), '0');
      ASSERT_TRUE(slots.insert(AccountLockSlot(acc)).second) << acc;
    }
  }
}

TEST(AccountStoreTest, CreateNeverReplacesAnAccount) {
  TempDir dir;
  // The fields are number, password, balance, but the file starts with the balance, so {1, 2, 0}
  // becomes 0, 1, 2.
  EXPECT_EQ(CreateAccountFile("12345", {1, 2, 0}), platform::CreateResult::kCreated);
  EXPECT_EQ(CreateAccountFile("12345", {9, 9, 9}), platform::CreateResult::kExists);
  EXPECT_EQ(ReadFileText("12345.zb"), "0\n1\n2\n");
}

TEST(AccountStoreTest, UpdateAppliesChangeOrLeavesFile) {
  TempDir dir;
  EXPECT_EQ(UpdateAccountFile("11111", [](AccountNumbers*) { return true; }),
            UpdateResult::kNoAccount);
  WriteFileText("11111.zb", "10 20 30");
  EXPECT_EQ(UpdateAccountFile("11111", [](AccountNumbers*) { return false; }),
            UpdateResult::kDeclined);
  // The spaces survive, so the file was not rewritten; after the written change below, the numbers
  // stand on lines.
  EXPECT_EQ(ReadFileText("11111.zb"), "10 20 30");
  EXPECT_EQ(UpdateAccountFile("11111",
                              [](AccountNumbers* s) {
                                s->Balance = 11;
                                return true;
                              }),
            UpdateResult::kWritten);
  EXPECT_EQ(ReadFileText("11111.zb"), "11\n20\n30\n");
}

// A credit cut short is finished by whichever program next holds the
// account's lock, and only one whose numbers add up.
TEST(AccountStoreTest, CreditsCutShortAreFinishedOnceIfTheirNumbersAddUp) {
  // The amount is 100, but the after balance is 1000005000 instead of 5100.
  PendingDeposit raised_too_far = ApplyingDeposit(5000, 100);
  raised_too_far.after = Encrypt({12345, kPass, 1000005000});
  // Here the balance is right and only the password differs.
  PendingDeposit other_password = ApplyingDeposit(5000, 100);
  other_password.after = Encrypt({12345, 11111, 5100});
  const struct {
    const char* name;
    PendingDeposit record;
    int32_t on_file;  // the account's balance when the program stopped
    int32_t after;    // once finished
    bool file_left;
  } cases[] = {
      {"stopped before the account was written", ApplyingDeposit(5000, 100), 5000, 5100, false},
      {"stopped after it", ApplyingDeposit(5000, 100), 5100, 5100, false},
      {"changed by something that knew nothing of it", ApplyingDeposit(5000, 100), 7000, 7000,
       true},
      {"numbers that raise the balance by more", raised_too_far, 5000, 5000, true},
      {"numbers with another password", other_password, 5000, 5000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteTestAccount(c.on_file);
    WriteFileText("12345.pending-100-0", FormatPendingDeposit(c.record));
    EXPECT_EQ(TakeFifty(), UpdateResult::kWritten);
    // TakeFifty subtracts after the repair: 5000 becomes 5100 and then 5050, while the unrepaired
    // 7000 becomes 6950.
    EXPECT_EQ(TestAccountBalance(), c.after - 50);
    EXPECT_EQ(Decrypt(*ReadAccountFile("12345"), kPass).Pass, kPass);
    EXPECT_EQ(FileExists("12345.pending-100-0"), c.file_left);
  }
}

// A deposit's file that was read whole and is no record of a deposit to the
// account, due when its name says, is set aside once and never credited;
// one that cannot be read is left alone.
TEST(AccountStoreTest, DepositFilesThatAreNoRecordAreSetAsideOnce) {
  PendingDeposit other_account;
  other_account.acc = "54321";
  other_account.amount = 100;
  other_account.due = 100;
  // The password is the account's, so only the account number or the due time can be what sets
  // these two aside.
  other_account.pass_enc = kPass ^ kMask;
  PendingDeposit other_due = other_account;
  other_due.acc = "12345";
  other_due.due = 101;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut short", "pending\n12345\n100\n"},
      {"of no known state", "credited\n12345\n100\n100\n1\n"},
      {"an amount out of range", "pending\n12345\n99999999999\n100\n1\n"},
      {"of another account", FormatPendingDeposit(other_account)},
      {"due at another moment", FormatPendingDeposit(other_due)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteTestAccount(5000);
    WriteFileText("12345.pending-100-0", c.text);
    EXPECT_EQ(TakeFifty(), UpdateResult::kWritten);
    // The second run must leave the .damaged file alone; 5000 less twice 50 is 4900.
    EXPECT_EQ(TakeFifty(), UpdateResult::kWritten);
    EXPECT_EQ(TestAccountBalance(), 4900);
    EXPECT_FALSE(FileExists("12345.pending-100-0"));
    EXPECT_EQ(ReadFileText("12345.pending-100-0.damaged"), c.text);
  }
  TempDir dir;
  WriteTestAccount(5000);
  // A directory cannot be read as a file, so ReadDeposits skips it without renaming it, and the
  // update still goes through.
  std::filesystem::create_directory("12345.pending-100-0");
  EXPECT_EQ(TakeFifty(), UpdateResult::kWritten);
  EXPECT_TRUE(std::filesystem::is_directory("12345.pending-100-0"));
  EXPECT_FALSE(FileExists("12345.pending-100-0.damaged"));
}

// The temporary files of account files and deposits that a killed program
// left go; one whose writer still holds its lock stays, and so does every
// name the system does not write.
TEST(AccountStoreTest, StaleTemporariesGoAndLiveOnesStay) {
  TempDir dir;
  const std::string stale[] = {"12345.zb.new", "12345.pending-7-0.new", "00001.pending-7-0.new"};
  // The 54321 names are kept by the lock taken below. The others get no slot from AccountGuardOf:
  // a name of neither kind, no digits, six digits, a second .new, or a deposit name ending in a
  // letter.
  const std::string kept[] = {"54321.zb.new", "54321.pending-7-0.new", "zAd.ad.new", "x.zb.new",
                              "123456.zb.new", "12345.zb.new.new", "12345.pending-7-x.new"};
  for (const std::string& name : stale) WriteFileText(name, "stale");
  for (const std::string& name : kept) WriteFileText(name, "live or not ours");
  // This account's lock is free, so it is being a directory that keeps this one.
  std::filesystem::create_directory("11111.zb.new");
  const std::unique_ptr<platform::Lock> writing =
      platform::Lock::Take(AccountLockSlot("54321"), platform::Lock::Wait::kYes);
  // Without the lock the 54321 files would count as stale, and the checks below would mean
  // nothing.
  ASSERT_NE(writing, nullptr);
  platform::RemoveStaleTemporaries(*platform::FolderEntries(), AccountGuardOf);
  for (const std::string& name : stale) EXPECT_FALSE(FileExists(name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(FileExists(name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory("11111.zb.new"));
}

}  // namespace
}  // namespace account
