/*
 * Checks the lookups of the table first, then the sweep and the name guard against real files and
 * locks in a temporary folder. The last test runs the sweep over one shared list of leftovers for
 * each program, with different locks held, and compares both what remains and what the operator is
 * told.
 */
#include "account/written_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "account/account_file.h"
#include "account/account_store.h"
#include "account/deposit_record.h"
#include "account/owed_event.h"
#include "platform/folder.h"
#include "testing/account_fixture.h"
#include "testing/operator_lines.h"
#include "testing/temp_dir.h"

namespace account {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileText;

// The names as the account layer makes them are the table's.
TEST(WrittenNamesTest, TheAccountsNamesAreGuardedByTheAccountsLock) {
  // The names come from the functions that the account code itself uses, so a changed ending there
  // that the table does not follow fails here.
  for (const std::string& name : {AccountFileName("12345"), CreditFileName("12345"),
                                  OwedFileName("12345"), FormatDepositName("12345", 7, 0)}) {
    EXPECT_EQ(TemporaryLockSlot(Program::kTeller, name), AccountLockSlot("12345")) << name;
  }
  EXPECT_EQ(TemporaryLockSlot(Program::kClassic, "recipt.txt"), kReceiptLockSlot);
  EXPECT_GT(kReceiptLockSlot, AccountLockSlot("99999")) << "no account's lock";
  // Teller does write this name, but as kScratch, which the filter for kReplaced drops.
  EXPECT_EQ(TemporaryLockSlot(Program::kTeller, "outfile.txt"), std::nullopt)
      << "scratch, not written through a temporary";
}

// The worker's own log is renamed under the folder lock and never swept,
// also where its lock is free.
TEST(WrittenNamesTest, TheWorkersOwnLogIsGuardedByTheFolderLockAndNeverSwept) {
  EXPECT_EQ(GuardingLockSlot("slowpay-bank_host-2.example.log"), platform::kFolderLockSlot);
  // Each fails another check: a space in the host, a wrong ending, a wrong start.
  for (const char* other : {"slowpay-a b.log", "slowpay-.log.1", "teller-host.log"}) {
    EXPECT_EQ(GuardingLockSlot(other), std::nullopt) << other;
  }
  TempDir dir;
  WriteFileText("slowpay-host.log", "line\n");
  WriteFileText("slowpay-host.log.new", "line\n");
  // No lock is held, so only the way of writing protects the two files: a kAppended name has no
  // temporary, and its ".new" belongs to no entry.
  RemoveStaleFiles(Program::kWorker, {"slowpay-host.log", "slowpay-host.log.new"});
  EXPECT_TRUE(testing_support::FileExists("slowpay-host.log"));
  EXPECT_TRUE(testing_support::FileExists("slowpay-host.log.new"));
}

// The log's archives and index are guarded by the folder lock; a start
// never sweeps an archive, and sweeps the index's temporary where the lock is
// free.
TEST(WrittenNamesTest, TheLogsArchivesAreNeverSweptAndTheIndexsTemporaryIs) {
  for (const char* name : {"log-000001.html", "log-1234567.html", "log-index.html"}) {
    EXPECT_EQ(GuardingLockSlot(name), platform::kFolderLockSlot) << name;
  }
  // Five digits are one too few for an archive; the names above have six and seven.
  EXPECT_EQ(GuardingLockSlot("log-00001.html"), std::nullopt);
  TempDir dir;
  testing_support::OperatorLines lines;
  for (const char* name : {"log-000001.html", "log-000001.html.new", "log-index.html.new"}) {
    WriteFileText(name, "page\n");
  }
  // Two ".new" files with different fates: the archive's stays because archives are kRenamedNew,
  // the index's goes because the index is kReplaced.
  RemoveStaleFiles(Program::kTeller,
                   {"log-000001.html", "log-000001.html.new", "log-index.html.new"});
  EXPECT_TRUE(testing_support::FileExists("log-000001.html"));
  EXPECT_TRUE(testing_support::FileExists("log-000001.html.new"));
  EXPECT_FALSE(testing_support::FileExists("log-index.html.new"));
}

// A write of a name of the table under another lock than the one the table
// gives it: a fault that aborts a test program, whichever lock is given.
struct WrongLock {
  const char* name;
  uint64_t given_slot;
  // Given to Lock::Take as the lock's description, and expected again in the abort message.
  const char* given;
  const char* guarding;
};

TEST(WrittenNamesTest, AWriteUnderTheWrongLockAbortsTestPrograms) {
  TempDir dir;
  // The message names the right lock by its slot number, except for the folder lock. These strings
  // must outlive |wrong_locks|, which keeps pointers into them.
  const std::string account_lock = "lock " + std::to_string(AccountLockSlot("12345"));
  const std::string receipt_lock = "lock " + std::to_string(kReceiptLockSlot);
  // Covers both a lock of the wrong kind and the right kind for another account.
  const WrongLock wrong_locks[] = {
      {"12345.zb", platform::kFolderLockSlot, "folder lock", account_lock.c_str()},
      {"12345.credit", AccountLockSlot("54321"), "account lock 54321", account_lock.c_str()},
      {"12345.pending-7-0", AccountLockSlot("54321"), "account lock 54321", account_lock.c_str()},
      {"recipt.txt", platform::kFolderLockSlot, "folder lock", receipt_lock.c_str()},
      {"zAd.ad", kReceiptLockSlot, "receipt lock", "folder lock"},
  };
  for (const WrongLock& wrong : wrong_locks) {
    SCOPED_TRACE(wrong.name);
    // The block runs in a child process, so the abort does not end the test. If the lock cannot be
    // taken, the block ends without dying and the check fails.
    EXPECT_DEATH(
        {
          const std::unique_ptr<platform::Lock> lock =
              platform::Lock::Take(wrong.given_slot, platform::Lock::Wait::kYes, wrong.given);
          if (lock) platform::CreateNewFile(*lock, wrong.name, "x\n", platform::Access::kOwnerOnly);
        },
        std::string("lock guard: ") + wrong.name + " written under " + wrong.given + ", not " +
            wrong.guarding);
  }
}

// Left by killed runs, or being written by a holder of 54321's lock, or
// nobody's: no program removes any of the latter.
const char* const kLeft[] = {
    "log.html.new",
    "outfile.txt",
    "zAd.ad.new",
    "recipt.txt.new",
    "background.jpg.new",
    "12345.zb.new",
    "12345.credit.new",
    "12345.owed.new",
    "12345.pending-7-0.new",
    "00001.pending-7-0.new",
    "54321.zb.new",
    "54321.pending-7-0.new",
    "style.css.new",
    "x.zb.new",
    "123456.zb.new",
    "12345.zb.new.new",
    "12345.pending-7-x.new",
    "log.html",
    "12345.zb",
};

// The lock that a writer holds while the sweep runs, beside 54321's.
enum class Held { kNone, kFolderLock, kReceiptLock };

struct Sweep {
  const char* what;
  Program program;
  Held held;
  // Every other name in the folder must still be there after the sweep.
  std::set<std::string> removed;
};

TEST(WrittenNamesTest, EachProgramRemovesWhatItWritesWhereTheLockIsFree) {
  const std::set<std::string> account_files = {"12345.zb.new", "12345.credit.new", "12345.owed.new",
                                               "12345.pending-7-0.new", "00001.pending-7-0.new"};
  std::set<std::string> teller = account_files;
  teller.insert(
      {"log.html.new", "outfile.txt", "zAd.ad.new", "recipt.txt.new", "background.jpg.new"});
  // With the folder lock held, the log, scratch, ad and background files stay; account files and
  // the receipt have other locks and still go.
  std::set<std::string> beside_log = account_files;
  beside_log.insert("recipt.txt.new");
  std::set<std::string> beside_receipt = teller;
  beside_receipt.erase("recipt.txt.new");
  // The worker's set lacks "12345.owed.new" because the table has only teller write that name.
  const Sweep sweeps[] = {
      {"teller", Program::kTeller, Held::kNone, teller},
      {"teller beside a log being written", Program::kTeller, Held::kFolderLock, beside_log},
      {"teller beside a receipt being printed", Program::kTeller, Held::kReceiptLock,
       beside_receipt},
      {"worker",
       Program::kWorker,
       Held::kNone,
       {"12345.zb.new", "12345.credit.new", "12345.pending-7-0.new", "00001.pending-7-0.new"}},
      {"classic", Program::kClassic, Held::kNone, {"12345.zb.new", "recipt.txt.new"}},
  };
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.what);
    TempDir dir;
    std::set<std::string> left;
    // Some names stay in every run because no entry fits them: "x" and "123456" are no account
    // numbers, "12345.zb.new.new" is a temporary of a temporary, and "7-x" ends in no number.
    // "style.css.new" stays because the style sheet is written in place.
    for (const char* name : kLeft) {
      WriteFileText(name, "left");
      left.insert(name);
    }
    // A folder at a temporary's name, with its lock free: it must stay, and no line may be told of
    // it.
    std::filesystem::create_directory("11111.zb.new");
    testing_support::OperatorLines lines;
    {
      // Held through every sweep, so both of 54321's temporaries stay whichever program runs.
      const std::unique_ptr<platform::Lock> writing =
          platform::Lock::Take(AccountLockSlot("54321"), platform::Lock::Wait::kYes);
      ASSERT_NE(writing, nullptr);
      // Declared outside the condition so that the lock lasts until the sweep is over; the same
      // holds for the receipt lock below.
      std::optional<platform::FolderLock> folder_lock;
      if (sweep.held == Held::kFolderLock) {
        ASSERT_TRUE(folder_lock.emplace().held());
      }
      std::unique_ptr<platform::Lock> receipt_lock;
      if (sweep.held == Held::kReceiptLock) {
        // Does not wait: 54321's lock is already held here, while the lock order has the receipt
        // lock taken with no other held.
        receipt_lock = platform::Lock::Take(kReceiptLockSlot, platform::Lock::Wait::kNo);
        ASSERT_NE(receipt_lock, nullptr);
      }
      RemoveStaleFiles(sweep.program, *platform::FolderEntries());
    }
    std::set<std::string> expected = left;
    for (const std::string& name : sweep.removed) expected.erase(name);
    expected.insert("11111.zb.new");
    EXPECT_EQ(FolderNames(), expected);
    // Each removal is a recovery that the operator is told of.
    std::set<std::string> told;
    for (const std::string& name : sweep.removed) {
      told.insert(name + ": left by a stopped program, removed");
    }
    const std::vector<std::string> taken = lines.Take();
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()), told);
    // The set above hides a line told twice; the count does not.
    EXPECT_EQ(taken.size(), told.size());
  }
}

}  // namespace
}  // namespace account
