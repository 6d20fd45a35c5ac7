// A hand credit of the worker while the account has an open entry, against a
// file system that fails at each of its calls in turn, and against a worker
// that stops at each call on a machine that then loses power: a credit told
// as recorded is on disk and is credited once by the next start of a
// teller; any other is told as not made (or the run stopped, and nothing
// tells that it was made).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/account_file.h"
#include "account/owed_event.h"
#include "account/pending_deposit.h"
#include "platform/env.h"
#include "platform/file.h"
#include "slowpay/settlement.h"
#include "testing/account_fixture.h"
#include "testing/memory_env.h"
#include "testing/operator_lines.h"

namespace {

using testing_support::MemoryEnv;
using Call = MemoryEnv::Call;

constexpr int64_t kNow = 1000;
constexpr int32_t kAfterWithdrawal = 4990;
constexpr int32_t kCredit = 5;
constexpr char kFull[] = "No space left on device";

// 12345 after a withdrawal of 10 whose teller was killed before its event.
void PutAccountWithOpenEntry(MemoryEnv& env) {
  env.PutFile(account::AccountFileName("12345"),
              account::FormatAccountFile(account::Encrypt({12345, kTestPass, kAfterWithdrawal})));
  account::OwedChange entry;
  entry.id = "0123456789abcdef";
  entry.account = 12345;
  entry.action = account::kWithdrawalAction;
  entry.amount = 10;
  entry.date = "12/31/26";
  entry.time = "23:59:59";
  entry.before = account::Encrypt({12345, kTestPass, kAfterWithdrawal + 10});
  entry.after = account::Encrypt({12345, kTestPass, kAfterWithdrawal});
  env.PutFile(account::OwedFileName("12345"), account::FormatOwedChanges({entry}));
}

bool Told(const std::vector<std::string>& lines, const std::string& begun) {
  for (const std::string& line : lines) {
    if (line.rfind(begun, 0) == 0) return true;
  }
  return false;
}

// The hand run "slowpay 12345 - 5 0"; whether it told the credit recorded.
bool HandCredit(testing_support::OperatorLines& lines, bool stopped_run) {
  slowpay::Acc = "12345";
  slowpay::Settle(kTestPass, kCredit);
  const std::vector<std::string> told = lines.Take();
  const bool recorded = Told(told, "12345: hand credit of 5 recorded as 12345.pending-");
  // A run that went on to its end says what became of the credit.
  if (!stopped_run) {
    EXPECT_TRUE(recorded || Told(told, "12345: hand credit of 5 not made: ")) << told.size();
  }
  return recorded;
}

// The next start of a teller, on a file system that works again.
void ExpectCreditedOnceIfRecorded(MemoryEnv& env, bool recorded) {
  EventsKept events;
  account::StartUp(kNow + 1, account::Program::kTeller, &events.writer);
  const int32_t balance = TestAccountBalance();
  if (recorded) {
    EXPECT_EQ(balance, kAfterWithdrawal + kCredit);
  } else {
    EXPECT_TRUE(balance == kAfterWithdrawal || balance == kAfterWithdrawal + kCredit) << balance;
  }
  EXPECT_EQ(events.written.size(), 1u);
  std::vector<std::string> names = env.Names();
  std::erase(names, std::string(platform::kLockFileName));
  EXPECT_EQ(names, std::vector<std::string>{"12345.zb"});
}

// The calls of each kind, and in all, of a hand credit with nothing failing.
std::vector<std::pair<Call, int>> CallsOfACleanRun(int* total) {
  MemoryEnv env(kNow);
  platform::ScopedEnvForTesting scope(&env);
  testing_support::OperatorLines lines;
  PutAccountWithOpenEntry(env);
  EXPECT_TRUE(HandCredit(lines, false));
  std::vector<std::pair<Call, int>> calls;
  for (const Call call : MemoryEnv::kEveryCall) calls.emplace_back(call, env.calls(call));
  *total = env.calls();
  return calls;
}

TEST(HandCreditFaultTest, AHandCreditThatFailsAtAnyCallIsRecordedOrToldNotMade) {
  int total = 0;
  int not_recorded = 0;
  for (const auto& [call, count] : CallsOfACleanRun(&total)) {
    for (int nth = 1; nth <= count; ++nth) {
      SCOPED_TRACE(std::string(MemoryEnv::CallName(call)) + " " + std::to_string(nth));
      MemoryEnv env(kNow);
      platform::ScopedEnvForTesting scope(&env);
      testing_support::OperatorLines lines;
      PutAccountWithOpenEntry(env);
      env.FailCall(call, nth, kFull);
      const bool recorded = HandCredit(lines, false);
      if (!recorded) ++not_recorded;
      ExpectCreditedOnceIfRecorded(env, recorded);
    }
  }
  // The table reached the steps of the record.
  EXPECT_GE(not_recorded, 3);
}

TEST(HandCreditFaultTest, AHandCreditStoppedAtAnyCallThenAPowerLossIsCreditedOnceIfRecorded) {
  int total = 0;
  CallsOfACleanRun(&total);
  for (int stop = 0; stop <= total; ++stop) {
    SCOPED_TRACE("stopped after " + std::to_string(stop) + " of " + std::to_string(total));
    MemoryEnv env(kNow);
    platform::ScopedEnvForTesting scope(&env);
    testing_support::OperatorLines lines;
    PutAccountWithOpenEntry(env);
    env.StopAfter(stop);
    // A stopped worker told nothing: its lines go out as its locks go.
    const bool recorded = HandCredit(lines, stop < total) && !env.stopped();
    env.Crash();
    ExpectCreditedOnceIfRecorded(env, recorded);
  }
}

}  // namespace
