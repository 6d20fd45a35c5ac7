// The journals of an account's changes against a file system that fails at
// each of its calls in turn, and against a program that stops at each call
// on a machine that then loses power: the next holder makes the change
// exactly once or not at all, a deposit's credit once, and owes no event.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account/account_file.h"
#include "account/account_store.h"
#include "account/deposit_record.h"
#include "account/pending_deposit.h"
#include "platform/env.h"
#include "platform/file.h"
#include "testing/account_fixture.h"
#include "testing/memory_env.h"
#include "testing/operator_lines.h"

namespace account {
namespace {

using testing_support::MemoryEnv;
using testing_support::OperatorLines;
using Call = MemoryEnv::Call;

constexpr int32_t kBalance = 5000;
constexpr int32_t kAmount = 100;     // the deposit
constexpr int32_t kWithdrawn = 300;  // the withdrawal
constexpr int64_t kNow = 1000;
constexpr char kFull[] = "No space left on device";

// Account 12345 with kBalance, on disk.
void PutAccount(MemoryEnv& env) {
  env.PutFile(AccountFileName("12345"), FormatAccountFile(Encrypt({12345, kTestPass, kBalance})));
}

// One deposit of kAmount to 12345 due before kNow, on disk; its file name.
std::string PutDeposit(MemoryEnv& env) {
  PendingDeposit deposit;
  deposit.acc = "12345";
  deposit.amount = kAmount;
  deposit.due = 10;
  deposit.pass_enc = kTestPass ^ kMask;
  const std::string name = FormatDepositName("12345", deposit.due, 0);
  env.PutFile(name, FormatPendingDeposit(deposit));
  return name;
}

struct Outcome {
  bool made = false;
  platform::Status status;  // why not, where a file failed
};

// The names of the folder, its lock file aside.
std::vector<std::string> NamesLeft(const MemoryEnv& env) {
  std::vector<std::string> names = env.Names();
  std::erase(names, platform::kLockFileName);
  return names;
}

// A change made through a journal, in one hold of the account's lock.
class Journal {
 public:
  virtual ~Journal() = default;
  virtual const char* name() const = 0;
  // Puts the folder in place before the change.
  virtual void Put(MemoryEnv& env) = 0;
  // Makes the change, as its program does.
  virtual Outcome Run() = 0;
  // Expects nothing lost after a failed or stopped run: what is on file
  // still stands for the change, or it is made.
  virtual void ExpectNothingLost(const MemoryEnv& env) = 0;
  // Expects the next holder, on a file system that works again, to leave
  // the change made once (or, where the journal allows, not at all) and
  // nothing of the journal on file.
  virtual void ExpectSettledByTheNextHolder(const MemoryEnv& env) = 0;
};

// A deposit credited by the worker, and the start of the next program.
class DepositCredit final : public Journal {
 public:
  const char* name() const override { return "credit"; }
  void Put(MemoryEnv& env) override {
    PutAccount(env);
    deposit_ = PutDeposit(env);
  }
  Outcome Run() override {
    HoldFailure failure;
    const std::unique_ptr<LockedAccount> held = LockedAccount::Open("12345", &failure, nullptr);
    if (!held) return {false, failure.status};
    if (!held->ReadDeposits()) return {false, held->status()};
    if (held->pending().count(deposit_) == 0) return {false, held->status()};
    return {held->Credit(deposit_) == LockedAccount::CreditResult::kCredited, held->status()};
  }
  void ExpectNothingLost(const MemoryEnv& env) override {
    const int32_t balance = TestAccountBalance();
    if (balance == kBalance + kAmount) return;
    EXPECT_EQ(balance, kBalance);
    EXPECT_TRUE(env.Content(deposit_) || env.Content(CreditFileName("12345")));
  }
  const std::string& deposit() const { return deposit_; }
  void ExpectSettledByTheNextHolder(const MemoryEnv& env) override {
    StartUp(kNow, Program::kWorker, nullptr);
    EXPECT_EQ(TestAccountBalance(), kBalance + kAmount);
    EXPECT_EQ(NamesLeft(env), std::vector<std::string>{"12345.zb"});
  }

 private:
  std::string deposit_;
};

// A withdrawal by the front end, which owes the log its event, and the next
// front end's hold of the account.
class Withdrawal final : public Journal {
 public:
  const char* name() const override { return "withdrawal"; }
  void Put(MemoryEnv& env) override {
    PutAccount(env);
    // The log's write fails once the program stopped, as its files do.
    events_.writer.write = [&env, write = events_.writer.write](
                               OwedChange& change, platform::FolderLock* lock,
                               const std::function<platform::Status(bool again)>& keep) {
      return env.stopped() ? EventWrite::kOwed : write(change, lock, keep);
    };
  }
  Outcome Run() override {
    HoldFailure failure;
    const std::unique_ptr<LockedAccount> held =
        LockedAccount::Open("12345", &failure, &events_.writer);
    if (!held) return {false, failure.status};
    OwedChange entry = held->NewChange(12345, 2, kWithdrawn);
    entry.before = held->stored();
    AccountNumbers plain = Decrypt(entry.before, kTestPass);
    plain.Balance -= kWithdrawn;
    entry.after = Encrypt(plain);
    const LockedAccount::ChangeResult result =
        held->MakeChange(entry, [&] { return held->Write(entry.after).ok(); });
    return {result == LockedAccount::ChangeResult::kMade, held->status()};
  }
  void ExpectNothingLost(const MemoryEnv& env) override {
    const int32_t balance = TestAccountBalance();
    EXPECT_TRUE(balance == kBalance || balance == kBalance - kWithdrawn) << balance;
    if (balance == kBalance - kWithdrawn && events_.written.empty()) {
      EXPECT_TRUE(env.Content(OwedFileName("12345"))) << "a change made without its event";
    }
  }
  void ExpectSettledByTheNextHolder(const MemoryEnv& env) override {
    HoldFailure failure;
    EXPECT_TRUE(LockedAccount::Open("12345", &failure, &events_.writer));
    const int32_t balance = TestAccountBalance();
    if (balance == kBalance) {
      EXPECT_TRUE(events_.written.empty());
    } else {
      EXPECT_EQ(balance, kBalance - kWithdrawn);
      ASSERT_EQ(events_.written.size(), 1u);
      EXPECT_EQ(events_.written[0].amount, kWithdrawn);
    }
    EXPECT_EQ(NamesLeft(env), std::vector<std::string>{"12345.zb"});
  }

 private:
  EventsKept events_;
};

constexpr char kAdFile[] = "zAd.ad";
constexpr char kOldAd[] = "the ad shown before\n";
constexpr char kNewAd[] = "the ad bought\n";
constexpr char kLaterAd[] = "a later purchase's ad\n";

// The ad file's text, as the banner reads it (CR LF as "\n" on Windows).
std::optional<std::string> ShownAd() {
  std::string text;
  if (platform::ReadFile(kAdFile, 4096, &text, true) != platform::ReadResult::kRead) {
    return std::nullopt;
  }
  return text;
}

// An ad purchase by the front end, in its steps: the ad under its
// temporary name, the entry, the charge, the ad renamed into place (or, if
// that fails, the price given back), the event; with |later|, another
// customer's purchase puts its ad in place after the run, before the next
// holder. The ad file is the in-memory folder's, read and placed by the
// writer as the front end's does.
class AdPurchase final : public Journal {
 public:
  explicit AdPurchase(bool later) : later_(later) {}
  const char* name() const override { return later_ ? "ad, then a later ad" : "ad"; }
  void Put(MemoryEnv& env) override {
    PutAccount(env);
    env.PutFile(kAdFile, kOldAd);
    env_ = &env;
    events_.writer.write = [&env, write = events_.writer.write](
                               OwedChange& change, platform::FolderLock* lock,
                               const std::function<platform::Status(bool again)>& keep) {
      return env.stopped() ? EventWrite::kOwed : write(change, lock, keep);
    };
    events_.writer.settle_ad = [this](const OwedChange& change) {
      using AdSettled = OwedEventWriter::AdSettled;
      platform::FolderLock lock;
      if (!lock.held()) return AdSettled::kUndecided;
      std::string text;
      std::optional<std::string> shown;
      switch (platform::ReadFile(kAdFile, 4096, &text, true)) {
        case platform::ReadResult::kUnreadable: return AdSettled::kUndecided;
        case platform::ReadResult::kRead: shown = text; break;
        case platform::ReadResult::kMissing: break;
      }
      switch (WhichAd(change, shown)) {
        case AdHeld::kEntrys: return AdSettled::kInPlace;
        case AdHeld::kReplaced:
          return platform::ReplaceFile(lock, kAdFile, change.ad, platform::Access::kShared)
                     ? AdSettled::kPlaced
                     : AdSettled::kUndecided;
        case AdHeld::kLater: break;
      }
      const bool on_page =
          std::any_of(events_.written.begin(), events_.written.end(),
                      [&](const OwedChange& kept) { return kept.id == change.id; });
      return on_page ? AdSettled::kLaterOnPage : AdSettled::kLaterNoEvent;
    };
  }
  Outcome Run() override {
    HoldFailure failure;
    const std::unique_ptr<LockedAccount> held =
        LockedAccount::Open("12345", &failure, &events_.writer);
    if (!held) return {false, failure.status};
    platform::FolderLock lock;
    if (!lock.held()) return {false, lock.status()};
    platform::Status status;
    const std::unique_ptr<platform::Replacement> ad =
        platform::Replacement::Write(lock, kAdFile, kNewAd, platform::Access::kShared, &status);
    if (!ad) return {false, status};
    OwedChange entry = held->NewChange(12345, kAdAction, 0);
    entry.proof = OwedChange::Proof::kAd;
    entry.before = held->stored();
    entry.after = Encrypt({12345, kTestPass, kBalance - kAdPrice});
    entry.ad = kNewAd;
    entry.replaced = AdDigest(std::string(kOldAd));
    result_ = held->MakeChange(
        entry,
        [&] {
          status = held->Write(entry.after);
          if (!status) return false;
          if (charged) charged();
          status = ad->Commit();
          if (status) return true;
          held->Write(entry.before);
          return false;
        },
        &lock);
    if (result_ == LockedAccount::ChangeResult::kFailed) status = held->status();
    // A program that stopped showed no screen.
    told_ = !env_->stopped();
    return {result_ == LockedAccount::ChangeResult::kMade, status};
  }
  void ExpectNothingLost(const MemoryEnv& env) override {
    const int32_t balance = TestAccountBalance();
    EXPECT_TRUE(balance == kBalance || balance == kBalance - kAdPrice) << balance;
    // Charged, its event not written: the entry stands for the change.
    if (balance == kBalance - kAdPrice && events_.written.empty()) {
      EXPECT_TRUE(env.Content(OwedFileName("12345"))) << "a charge without its event";
    }
    if (later_) env_->PutFile(kAdFile, kLaterAd);
  }
  void ExpectSettledByTheNextHolder(const MemoryEnv& env) override {
    StartUp(kNow, Program::kTeller, &events_.writer);
    const int32_t balance = TestAccountBalance();
    const std::optional<std::string> shown = ShownAd();
    // What the screen said is what the books end with.
    if (told_ && result_ == LockedAccount::ChangeResult::kNotMade) {
      EXPECT_EQ(balance, kBalance);
    }
    if (told_ && (result_ == LockedAccount::ChangeResult::kMade ||
                  result_ == LockedAccount::ChangeResult::kLeftOpen)) {
      EXPECT_EQ(balance, kBalance - kAdPrice);
    }
    if (balance == kBalance) {
      EXPECT_TRUE(events_.written.empty());
      EXPECT_NE(shown, kNewAd);
    } else {
      EXPECT_EQ(balance, kBalance - kAdPrice);
      EXPECT_EQ(events_.written.size(), 1u);
      if (!later_) {
        EXPECT_EQ(shown, kNewAd);
      }
    }
    // Never an older ad over a later one.
    if (later_) {
      EXPECT_EQ(shown, kLaterAd);
    }
    std::vector<std::string> left = NamesLeft(env);
    std::erase(left, std::string(kAdFile));
    EXPECT_EQ(left, std::vector<std::string>{"12345.zb"});
  }

 private:
  bool later_;
  bool told_ = false;
  MemoryEnv* env_ = nullptr;
  EventsKept events_;
  LockedAccount::ChangeResult result_ = LockedAccount::ChangeResult::kFailed;

 public:
  // Run right after the charge, before the ad is renamed into place.
  std::function<void()> charged;
  LockedAccount::ChangeResult result() const { return result_; }
  const std::vector<OwedChange>& written() const { return events_.written; }
};

// A fresh journal of each kind.
std::vector<std::unique_ptr<Journal>> Journals() {
  std::vector<std::unique_ptr<Journal>> journals;
  journals.push_back(std::make_unique<DepositCredit>());
  journals.push_back(std::make_unique<Withdrawal>());
  journals.push_back(std::make_unique<AdPurchase>(false));
  journals.push_back(std::make_unique<AdPurchase>(true));
  return journals;
}

// Expects the failure of a change that |outcome| tells to name its
// operation and file with |cause|: in the hold's status, or, for a journal
// that could not be brought up to date, in the line that blocks the account.
void ExpectToldWhy(const Outcome& outcome, OperatorLines& lines, const std::string& cause) {
  const std::vector<std::string> told = lines.Take();
  if (outcome.status.ok()) {
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("12345: account blocked: ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(": " + cause), std::string::npos) << told[0];
    return;
  }
  EXPECT_EQ(outcome.status.cause(), cause) << outcome.status.ToString();
  EXPECT_FALSE(outcome.status.operation().empty());
  EXPECT_FALSE(outcome.status.path().empty());
}

// The calls of each kind, and in all, that journal |index| makes with
// nothing failing.
struct Calls {
  std::vector<std::pair<Call, int>> of_kind;
  int total = 0;
};
Calls CallsOf(size_t index) {
  MemoryEnv env(kNow);
  platform::ScopedEnvForTesting scope(&env);
  const std::unique_ptr<Journal> journal = std::move(Journals()[index]);
  journal->Put(env);
  EXPECT_TRUE(journal->Run().made) << journal->name();
  Calls calls;
  for (const Call call : MemoryEnv::kEveryCall) calls.of_kind.emplace_back(call, env.calls(call));
  calls.total = env.calls();
  return calls;
}

TEST(JournalFaultTest, AChangeThatFailsAtAnyCallIsSettledOnceByTheNextHolder) {
  for (size_t index = 0; index < Journals().size(); ++index) {
    int failed = 0;
    for (const auto& [call, count] : CallsOf(index).of_kind) {
      for (int nth = 1; nth <= count; ++nth) {
        MemoryEnv env(kNow);
        platform::ScopedEnvForTesting scope(&env);
        OperatorLines lines;
        const std::unique_ptr<Journal> journal = std::move(Journals()[index]);
        SCOPED_TRACE(std::string(journal->name()) + ": " + MemoryEnv::CallName(call) + " " +
                     std::to_string(nth));
        journal->Put(env);
        env.FailCall(call, nth, kFull);
        const Outcome outcome = journal->Run();
        if (!outcome.made) {
          ExpectToldWhy(outcome, lines, kFull);
          ++failed;
        }
        journal->ExpectNothingLost(env);
        journal->ExpectSettledByTheNextHolder(env);
      }
    }
    // The table reached the steps of the journal.
    EXPECT_GE(failed, 4) << index;
  }
}

TEST(JournalFaultTest, AChangeStoppedAtAnyCallThenAPowerLossIsSettledOnceByTheNextHolder) {
  for (size_t index = 0; index < Journals().size(); ++index) {
    const int total = CallsOf(index).total;
    for (int stop = 0; stop <= total; ++stop) {
      MemoryEnv env(kNow);
      platform::ScopedEnvForTesting scope(&env);
      OperatorLines lines;
      const std::unique_ptr<Journal> journal = std::move(Journals()[index]);
      SCOPED_TRACE(std::string(journal->name()) + ": stopped after " + std::to_string(stop) +
                   " of " + std::to_string(total));
      journal->Put(env);
      env.StopAfter(stop);
      const Outcome outcome = journal->Run();
      if (!outcome.made) ExpectToldWhy(outcome, lines, MemoryEnv::kStopped);
      env.Crash();
      journal->ExpectNothingLost(env);
      journal->ExpectSettledByTheNextHolder(env);
    }
  }
}

// Windows refuses to rename over or remove a file that another program
// holds open: the credit's step on it fails, and the credit is finished
// once by the next start after the file is let go.
TEST(JournalFaultTest, ACreditOfAFileHeldOpenOnWindowsIsFinishedOnceWhenItIsLetGo) {
  for (const bool deposit : {true, false}) {
    MemoryEnv env(kNow);
    platform::ScopedEnvForTesting scope(&env);
    OperatorLines lines;
    env.KeepOpenFilesInPlace(true);
    DepositCredit credit;
    credit.Put(env);
    const std::string held = deposit ? credit.deposit() : AccountFileName("12345");
    SCOPED_TRACE(held);
    std::unique_ptr<platform::File> reader =
        platform::File::Open(held, platform::File::Mode::kRead);
    ASSERT_TRUE(reader);
    const Outcome outcome = credit.Run();
    EXPECT_FALSE(outcome.made);
    EXPECT_EQ(outcome.status.ToString(), deposit ? held + ": remove: " + MemoryEnv::kInUse
                                                 : held + ": replace: " + MemoryEnv::kInUse);
    credit.ExpectNothingLost(env);
    // Still held: the next start leaves the credit as it is.
    StartUp(kNow, Program::kWorker, nullptr);
    credit.ExpectNothingLost(env);
    reader.reset();
    credit.ExpectSettledByTheNextHolder(env);
  }
}

// An ad whose rename into place fails (another program holds the ad file
// open, on Windows) and whose price then cannot be given back: marked to
// be undone, the screen's "nothing was changed" holds, and the next holder
// gives the price back; where even the mark fails, the purchase is left
// open (the screen says it is finished later) and the next holder puts the
// ad in place.
TEST(JournalFaultTest, AnAdWhosePriceCannotBeGivenBackEndsAsTheScreenSaid) {
  for (const bool mark_fails : {false, true}) {
    SCOPED_TRACE(mark_fails ? "the mark fails too" : "the mark is made");
    MemoryEnv env(kNow);
    platform::ScopedEnvForTesting scope(&env);
    OperatorLines lines;
    env.KeepOpenFilesInPlace(true);
    AdPurchase purchase(false);
    purchase.Put(env);
    std::unique_ptr<platform::File> ad_reader =
        platform::File::Open(kAdFile, platform::File::Mode::kRead);
    std::unique_ptr<platform::File> owed_reader;
    purchase.charged = [&] {
      if (mark_fails) owed_reader = platform::File::Open("12345.owed", platform::File::Mode::kRead);
    };
    // The charge is the first rename over the account file, the price given
    // back the second.
    env.FailCall(Call::kRename, 2, kFull, AccountFileName("12345"));
    purchase.Run();
    EXPECT_EQ(purchase.result(), mark_fails ? LockedAccount::ChangeResult::kLeftOpen
                                            : LockedAccount::ChangeResult::kNotMade);
    ad_reader.reset();
    owed_reader.reset();
    purchase.ExpectSettledByTheNextHolder(env);
    EXPECT_EQ(TestAccountBalance(), mark_fails ? kBalance - kAdPrice : kBalance);
    EXPECT_EQ(purchase.written().size(), mark_fails ? 1u : 0u);
  }
}

}  // namespace
}  // namespace account
