#include "account/account_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/folder.h"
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

UpdateResult TakeFifty(platform::Status* status = nullptr) {
  return UpdateAccountFile(
      "12345",
      [](AccountNumbers* stored, const PendingDeposits&) {
        AccountNumbers plain = Decrypt(*stored, kPass);
        plain.Balance -= 50;
        *stored = Encrypt(plain);
        return true;
      },
      status);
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

// An account's lock is the first of the order, and the only one of its kind
// held: the account's value names it when a take breaks the order.
TEST(AccountStoreTest, AnAccountsLockUnderAnotherOrUnderTheFolderLockAborts) {
  TempDir dir;
  WriteTestAccount(5000);
  const auto nothing = [](AccountNumbers*, const PendingDeposits&) { return false; };
  EXPECT_DEATH(
      {
        HoldFailure failure;
        const std::unique_ptr<LockedAccount> held = LockedAccount::Open("12345", &failure);
        if (held) UpdateAccountFile("54321", nothing);
      },
      "lock order: account lock 54321 wanted while account lock 12345 is held");
  EXPECT_DEATH(
      {
        const platform::FolderLock lock;
        if (lock.held()) UpdateAccountFile("12345", nothing);
      },
      "lock order: account lock 12345 wanted while folder lock is held");
}

TEST(AccountStoreTest, CreateNeverReplacesAnAccount) {
  TempDir dir;
  HoldFailure failure;
  EXPECT_EQ(LockedAccount::Hold("12345", &failure)->Create({1, 2, 0}),
            platform::CreateResult::kCreated);
  EXPECT_EQ(LockedAccount::Hold("12345", &failure)->Create({9, 9, 9}),
            platform::CreateResult::kExists);
  EXPECT_EQ(ReadFileText("12345.zb"), "0\n1\n2\n");
  EXPECT_EQ(CreateAccountText("54321", "classic"), platform::CreateResult::kCreated);
  EXPECT_EQ(CreateAccountText("54321", "other"), platform::CreateResult::kExists);
}

TEST(AccountStoreTest, UpdateAppliesChangeOrLeavesFile) {
  TempDir dir;
  const auto agree = [](AccountNumbers*, const PendingDeposits&) { return true; };
  EXPECT_EQ(UpdateAccountFile("11111", agree), UpdateResult::kNoAccount);
  WriteFileText("11111.zb", "10 20 30");
  EXPECT_EQ(
      UpdateAccountFile("11111", [](AccountNumbers*, const PendingDeposits&) { return false; }),
      UpdateResult::kDeclined);
  EXPECT_EQ(ReadFileText("11111.zb"), "10 20 30");
  EXPECT_EQ(UpdateAccountFile("11111",
                              [](AccountNumbers* s, const PendingDeposits&) {
                                s->Balance = 11;
                                return true;
                              }),
            UpdateResult::kWritten);
  EXPECT_EQ(ReadFileText("11111.zb"), "11\n20\n30\n");
}

// A credit cut short is finished by whichever program next holds the
// account's lock, and only one whose numbers add up; any other is set
// aside, never written into the account.
TEST(AccountStoreTest, CreditsCutShortAreFinishedOnceIfTheirNumbersAddUp) {
  PendingDeposit applying = ApplyingDeposit(5000, 100);
  applying.name = "12345.pending-100-0";
  PendingDeposit raised_too_far = applying;
  raised_too_far.after = Encrypt({12345, kPass, 1000005000});
  PendingDeposit other_password = applying;
  other_password.after = Encrypt({12345, 11111, 5100});
  const struct {
    const char* name;
    PendingDeposit record;
    bool deposit_left;  // the deposit's own file was still there
    int32_t on_file;    // the account's balance when the program stopped
    int32_t after;      // once finished
    bool set_aside;
  } cases[] = {
      {"stopped before the deposit's file went", applying, true, 5000, 5100, false},
      {"stopped before the account was written", applying, false, 5000, 5100, false},
      {"stopped after it", applying, false, 5100, 5100, false},
      {"changed by something that knew nothing of it", applying, false, 7000, 7000, true},
      {"numbers that raise the balance by more", raised_too_far, false, 5000, 5000, true},
      {"numbers with another password", other_password, false, 5000, 5000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteTestAccount(c.on_file);
    WriteFileText("12345.credit", FormatPendingDeposit(c.record));
    if (c.deposit_left) {
      PendingDeposit pending = c.record;
      pending.state = PendingDeposit::State::kPending;
      WriteFileText("12345.pending-100-0", FormatPendingDeposit(pending));
    }
    OperatorLines lines;
    EXPECT_EQ(TakeFifty(), UpdateResult::kWritten);
    const std::vector<std::string> told = lines.Take();
    EXPECT_EQ(told.back(), c.set_aside ? "12345.credit: set aside as 12345.credit.damaged"
                                       : "12345.pending-100-0: credit finished");
    EXPECT_EQ(TakeFifty(), UpdateResult::kWritten);
    EXPECT_EQ(TestAccountBalance(), c.after - 100);
    EXPECT_EQ(Decrypt(*ReadAccountFile("12345"), kPass).Pass, kPass);
    EXPECT_FALSE(FileExists("12345.pending-100-0"));
    EXPECT_FALSE(FileExists("12345.credit"));
    EXPECT_EQ(FileExists("12345.credit.damaged"), c.set_aside);
  }
  // The earlier version's record, at the deposit's own name, found by a
  // listing.
  TempDir dir;
  WriteTestAccount(5000);
  WriteFileText("12345.pending-100-0", FormatPendingDeposit(ApplyingDeposit(5000, 100)));
  EXPECT_EQ(TakeFifty(), UpdateResult::kWritten);
  EXPECT_EQ(TestAccountBalance(), 5050);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

// A journal's record that cannot be read blocks every change of the account
// until it can: the change could go on top of a credit cut short.
TEST(AccountStoreTest, ARecordThatCannotBeReadBlocksTheAccount) {
  for (const char* record : {"12345.credit", "12345.owed"}) {
    SCOPED_TRACE(record);
    TempDir dir;
    WriteTestAccount(5000);
    std::filesystem::create_directories(std::string(record) + "/x");
    OperatorLines lines;
    platform::Status status;
    EXPECT_EQ(TakeFifty(&status), UpdateResult::kFailed);
    // Told once, as the block, with the cause.
    EXPECT_TRUE(status.ok()) << status.ToString();
    EXPECT_EQ(lines.Take(),
              std::vector<std::string>{"12345: account blocked: " + std::string(record) +
                                       ": open: not a regular file"});
    HoldFailure failure{UpdateResult::kWritten, {}};
    EXPECT_FALSE(LockedAccount::Open("12345", &failure));
    EXPECT_EQ(failure.result, UpdateResult::kFailed);
    std::filesystem::remove_all(record);
    EXPECT_EQ(TakeFifty(), UpdateResult::kWritten);
  }
}

// No hold without the account's lock, and no account without a readable
// file: the failure says which file failed and why.
TEST(AccountStoreTest, AHoldThatCannotBeHadTellsWhy) {
  TempDir dir;
  std::filesystem::create_directory("12345.zb");
  HoldFailure failure;
  EXPECT_FALSE(LockedAccount::Open("12345", &failure));
  EXPECT_EQ(failure.result, UpdateResult::kNoAccount);
  EXPECT_EQ(failure.status.ToString(), "12345.zb: open: not a regular file");
  EXPECT_FALSE(LockedAccount::Open("54321", &failure));
  EXPECT_EQ(failure.result, UpdateResult::kNoAccount);
  EXPECT_TRUE(failure.status.missing()) << failure.status.ToString();
  std::filesystem::remove(platform::kLockFileName);
  std::filesystem::create_directory(platform::kLockFileName);
  EXPECT_FALSE(LockedAccount::Hold("12345", &failure));
  EXPECT_EQ(failure.result, UpdateResult::kFailed);
  EXPECT_EQ(failure.status.ToString(),
            std::string(platform::kLockFileName) + ": open: not a regular file");
}

// A file at a deposit's name that was read whole and is no record of a
// deposit to the account, due when its name says, is set aside, never
// credited, and never over an earlier one; one that cannot be read is left
// alone. The update that finds it refuses, having counted without it.
TEST(AccountStoreTest, DepositFilesThatAreNoRecordAreSetAside) {
  PendingDeposit other_account;
  other_account.acc = "54321";
  other_account.amount = 100;
  other_account.due = 100;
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
    WriteFileText("12345.pending-100-0.damaged", "an earlier one");
    WriteFileText("12345.pending-100-0", c.text);
    OperatorLines lines;
    platform::Status status;
    EXPECT_EQ(TakeFifty(&status), UpdateResult::kFailed);
    EXPECT_TRUE(status.ok()) << "no file failed: " << status.ToString();
    EXPECT_EQ(lines.Take(), std::vector<std::string>{
                                "12345.pending-100-0: set aside as 12345.pending-100-0.damaged-1"});
    EXPECT_EQ(TakeFifty(), UpdateResult::kWritten);
    EXPECT_EQ(TestAccountBalance(), 4950);
    EXPECT_FALSE(FileExists("12345.pending-100-0"));
    EXPECT_EQ(ReadFileText("12345.pending-100-0.damaged"), "an earlier one");
    EXPECT_EQ(ReadFileText("12345.pending-100-0.damaged-1"), c.text);
  }
  TempDir dir;
  WriteTestAccount(5000);
  std::filesystem::create_directory("12345.pending-100-0");
  platform::Status status;
  EXPECT_EQ(TakeFifty(&status), UpdateResult::kFailed);
  EXPECT_EQ(status.ToString(), "12345.pending-100-0: open: not a regular file");
  EXPECT_TRUE(std::filesystem::is_directory("12345.pending-100-0"));
  EXPECT_EQ(TestAccountBalance(), 5000);
}

// A withdrawal of 300 from 12345 in a hold with |events|' writer.
LockedAccount::ChangeResult Withdraw(EventsKept& events, const std::function<bool()>& also = {}) {
  HoldFailure failure;
  const std::unique_ptr<LockedAccount> account =
      LockedAccount::Open("12345", &failure, &events.writer);
  if (!account) return LockedAccount::ChangeResult::kFailed;
  OwedChange entry = account->NewChange(12345, 2, 300);
  entry.proof = OwedChange::Proof::kNumbers;
  entry.before = account->stored();
  AccountNumbers plain = Decrypt(entry.before, kPass);
  plain.Balance -= 300;
  entry.after = Encrypt(plain);
  return account->MakeChange(entry,
                             [&] { return (!also || also()) && account->Write(entry.after); });
}

TEST(AccountStoreTest, AChangeOwesItsEventUntilItIsWritten) {
  TempDir dir;
  WriteTestAccount(5000);
  EventsKept events;
  EXPECT_EQ(Withdraw(events), LockedAccount::ChangeResult::kMade);
  ASSERT_EQ(events.written.size(), 1u);
  EXPECT_EQ(events.written[0].amount, 300);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
  // A change that is not made owes nothing.
  EXPECT_EQ(Withdraw(events, [] { return false; }), LockedAccount::ChangeResult::kNotMade);
  EXPECT_EQ(events.written.size(), 1u);
  // A log that cannot be written: the events stay owed, marked made, so
  // that the worker may still credit the account, and are written once by
  // the next holder that can.
  events.writable = false;
  EXPECT_EQ(Withdraw(events), LockedAccount::ChangeResult::kMade);
  EXPECT_EQ(Withdraw(events), LockedAccount::ChangeResult::kMade);
  EXPECT_EQ(TestAccountBalance(), 4100);
  HoldFailure failure;
  EXPECT_TRUE(LockedAccount::Open("12345", &failure));
  events.writable = true;
  EXPECT_TRUE(LockedAccount::Open("12345", &failure, &events.writer));
  EXPECT_EQ(events.written.size(), 3u);
  EXPECT_TRUE(LockedAccount::Open("12345", &failure, &events.writer));
  EXPECT_EQ(events.written.size(), 3u);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

// An entry larger than the events owed are read back would block the
// account for good: it is refused, and the change with it.
TEST(AccountStoreTest, AnEntryTooLargeToReadBackIsNeverWritten) {
  TempDir dir;
  WriteTestAccount(5000);
  EventsKept events;
  HoldFailure failure;
  {
    const std::unique_ptr<LockedAccount> account =
        LockedAccount::Open("12345", &failure, &events.writer);
    ASSERT_TRUE(account);
    OwedChange entry = account->NewChange(12345, 5, 0);
    entry.proof = OwedChange::Proof::kAd;
    entry.before = account->stored();
    entry.after = Encrypt({12345, kPass, 4000});
    entry.ad = std::string(2 << 20, 'a') + "\n";
    bool changed = false;
    EXPECT_EQ(account->MakeChange(entry, [&] { return changed = true; }),
              LockedAccount::ChangeResult::kFailed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(account->status().ToString(), "12345.owed: replace: larger than allowed");
  }
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
  EXPECT_EQ(Withdraw(events), LockedAccount::ChangeResult::kMade) << "nothing blocks it";
}

// What a front end killed between a change and its event leaves: an open
// entry, which the next front end finds made or not; the worker leaves the
// account alone meanwhile.
TEST(AccountStoreTest, AnOpenEntryIsFoundMadeOrNot) {
  const AccountNumbers before = Encrypt({12345, kPass, 5000});
  const AccountNumbers after = Encrypt({12345, kPass, 4000});
  const std::string deposit = "12345.pending-100-0";
  const struct {
    const char* name;
    OwedChange::Proof proof;
    bool account_file;
    AccountNumbers on_file;
    bool deposit_there;
    bool ad_placed;
    bool made;
    int32_t balance;  // once settled; -1 without an account file
  } cases[] = {
      {"an opening made", OwedChange::Proof::kOpening, true, before, false, true, true, 5000},
      {"an opening not made", OwedChange::Proof::kOpening, false, before, false, true, false, -1},
      {"a withdrawal made", OwedChange::Proof::kNumbers, true, after, false, true, true, 4000},
      {"a withdrawal not made", OwedChange::Proof::kNumbers, true, before, false, true, false,
       5000},
      {"a deposit made", OwedChange::Proof::kDeposit, true, before, true, true, true, 5000},
      {"a deposit not made", OwedChange::Proof::kDeposit, true, before, false, true, false, 5000},
      {"an ad charged", OwedChange::Proof::kAd, true, after, false, true, true, 4000},
      {"an ad not charged", OwedChange::Proof::kAd, true, before, false, true, false, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.account_file) WriteFileText("12345.zb", FormatAccountFile(c.on_file));
    if (c.deposit_there) {
      PendingDeposit pending;
      pending.acc = "12345";
      pending.amount = 100;
      pending.due = 100;
      pending.pass_enc = before.Pass;
      WriteFileText(deposit, FormatPendingDeposit(pending));
    }
    OwedChange entry;
    entry.id = "0123456789abcdef";
    entry.account = 12345;
    const int32_t actions[] = {kOpeningAction, kWithdrawalAction, kAdAction, kDepositAction};
    entry.action = actions[static_cast<int>(c.proof)];
    entry.amount = c.proof == OwedChange::Proof::kNumbers ? 1000 : 0;
    entry.date = "12/31/26";
    entry.time = "23:59:59";
    entry.proof = c.proof;
    entry.before = before;
    entry.after = after;
    entry.ad = "an ad\nof two lines\n";
    entry.replaced = kNoAd;  // bought where no ad was shown
    entry.deposit = deposit;
    WriteFileText("12345.owed", FormatOwedChanges({entry}));
    HoldFailure failure{UpdateResult::kWritten, {}};
    if (c.account_file) {
      EXPECT_FALSE(LockedAccount::Open("12345", &failure));
      EXPECT_EQ(failure.result, UpdateResult::kFailed);
    }
    EventsKept events;
    events.ad_placed = c.ad_placed;
    EXPECT_TRUE(LockedAccount::Hold("12345", &failure, &events.writer));
    EXPECT_EQ(events.written.size(), c.made ? 1u : 0u);
    if (c.made) {
      EXPECT_EQ(events.written[0].time, "23:59:59");
    }
    EXPECT_EQ(events.ads.size(), c.made && c.proof == OwedChange::Proof::kAd ? 1u : 0u);
    EXPECT_FALSE(FileExists("12345.owed"));
    EXPECT_EQ(TestAccountBalance(), c.balance);
  }
}

// An ad's price that can be neither finished with its ad nor given back
// would be changed on top of: the account waits until it can.
TEST(AccountStoreTest, AnUndecidedChangeBlocksTheAccount) {
  TempDir dir;
  const AccountNumbers before = Encrypt({12345, kPass, 5000});
  OwedChange entry;
  entry.id = "0123456789abcdef";
  entry.account = 12345;
  entry.action = kAdAction;
  entry.date = "12/31/26";
  entry.time = "23:59:59";
  entry.proof = OwedChange::Proof::kAd;
  entry.before = before;
  entry.after = Encrypt({12345, kPass, 4000});
  entry.ad = "an ad\n";
  entry.replaced = kNoAd;
  WriteFileText("12345.zb", FormatAccountFile(entry.after));
  WriteFileText("12345.owed", FormatOwedChanges({entry}));
  // A later ad, and no event: the price goes back, once it can be written.
  std::filesystem::create_directory("12345.zb.new");
  EventsKept events;
  events.ad_file = "a later ad\n";
  HoldFailure failure{UpdateResult::kWritten, {}};
  EXPECT_FALSE(LockedAccount::Open("12345", &failure, &events.writer));
  EXPECT_EQ(failure.result, UpdateResult::kFailed);
  EXPECT_TRUE(FileExists("12345.owed"));
  std::filesystem::remove("12345.zb.new");
  EXPECT_TRUE(LockedAccount::Open("12345", &failure, &events.writer));
  EXPECT_EQ(TestAccountBalance(), 5000);
  EXPECT_TRUE(events.written.empty());
  EXPECT_EQ(FolderNames(), std::set<std::string>{"12345.zb"});
}

}  // namespace
}  // namespace account
