// The journal of a deposit's credit against a file system that fails at
// each of its calls in turn, and against a program that stops at each call
// on a machine that then loses power: the next start credits the deposit
// exactly once.
#include <gtest/gtest.h>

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
constexpr int32_t kAmount = 100;
constexpr int64_t kNow = 1000;
constexpr char kFull[] = "No space left on device";

// Account 12345 with kBalance and one deposit of kAmount due before kNow,
// all on disk; the deposit's file name.
std::string PutAccountAndDeposit(MemoryEnv& env) {
  env.PutFile(AccountFileName("12345"), FormatAccountFile(Encrypt({12345, kTestPass, kBalance})));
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
  bool credited = false;
  platform::Status status;  // why not, where a file failed
};

// Holds the account, as the worker does for its deposit, reads its
// deposits and credits |name|.
Outcome Credit(const std::string& name) {
  UpdateResult failure;
  platform::Status status;
  const std::unique_ptr<LockedAccount> held =
      LockedAccount::Open("12345", &failure, nullptr, &status);
  if (!held) return {false, status};
  if (!held->ReadDeposits()) return {false, held->status()};
  if (held->pending().count(name) == 0) return {false, held->status()};
  return {held->Credit(name) == LockedAccount::CreditResult::kCredited, held->status()};
}

// Expects the failure of a credit that |outcome| tells to name its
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

// The account holds the old balance with the deposit still on file (or
// its credit's record), or the new one.
void ExpectNoDepositLost(MemoryEnv& env, const std::string& name) {
  const int32_t balance = TestAccountBalance();
  if (balance == kBalance + kAmount) return;
  EXPECT_EQ(balance, kBalance);
  EXPECT_TRUE(env.Content(name) || env.Content(CreditFileName("12345")));
}

// After a start on the same folder: the deposit credited once, nothing
// left of the journal, nothing set aside.
void ExpectCreditedOnceAfterStart(const MemoryEnv& env) {
  StartUp(kNow, Program::kWorker, nullptr);
  EXPECT_EQ(TestAccountBalance(), kBalance + kAmount);
  std::vector<std::string> names = env.Names();
  std::erase(names, platform::kLockFileName);
  EXPECT_EQ(names, std::vector<std::string>{"12345.zb"});
}

// The calls of each kind that one credit makes with nothing failing.
std::vector<std::pair<Call, int>> CallsOfACredit() {
  MemoryEnv env(kNow);
  platform::ScopedEnvForTesting scope(&env);
  const std::string name = PutAccountAndDeposit(env);
  EXPECT_TRUE(Credit(name).credited);
  std::vector<std::pair<Call, int>> counts;
  for (const Call call :
       {Call::kOpen, Call::kRead, Call::kWrite, Call::kSync, Call::kLock, Call::kLookUp,
        Call::kList, Call::kCreate, Call::kRename, Call::kRemove}) {
    counts.emplace_back(call, env.calls(call));
  }
  return counts;
}

TEST(JournalFaultTest, ACreditThatFailsAtAnyCallIsFinishedOnceByTheNextStart) {
  int faults = 0;
  for (const auto& [call, count] : CallsOfACredit()) {
    for (int nth = 1; nth <= count; ++nth) {
      SCOPED_TRACE(std::string(MemoryEnv::CallName(call)) + " " + std::to_string(nth));
      MemoryEnv env(kNow);
      platform::ScopedEnvForTesting scope(&env);
      OperatorLines lines;
      const std::string name = PutAccountAndDeposit(env);
      env.FailCall(call, nth, kFull);
      const Outcome outcome = Credit(name);
      if (!outcome.credited) {
        ExpectToldWhy(outcome, lines, kFull);
        ExpectNoDepositLost(env, name);
        ++faults;
      }
      ExpectCreditedOnceAfterStart(env);
    }
  }
  // The table reached the steps of the journal.
  EXPECT_GE(faults, 4);
}

TEST(JournalFaultTest, ACreditStoppedAtAnyCallThenAPowerLossIsCreditedOnceByTheNextStart) {
  MemoryEnv counting(kNow);
  int total = 0;
  {
    platform::ScopedEnvForTesting scope(&counting);
    ASSERT_TRUE(Credit(PutAccountAndDeposit(counting)).credited);
    total = counting.calls();
  }
  for (int stop = 0; stop <= total; ++stop) {
    SCOPED_TRACE("stopped after " + std::to_string(stop) + " of " + std::to_string(total));
    MemoryEnv env(kNow);
    platform::ScopedEnvForTesting scope(&env);
    OperatorLines lines;
    const std::string name = PutAccountAndDeposit(env);
    env.StopAfter(stop);
    const Outcome outcome = Credit(name);
    if (!outcome.credited) ExpectToldWhy(outcome, lines, MemoryEnv::kStopped);
    env.Crash();
    ExpectNoDepositLost(env, name);
    ExpectCreditedOnceAfterStart(env);
  }
}

}  // namespace
}  // namespace account
