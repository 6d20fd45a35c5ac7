// A withdrawal with its owed event, by the front end's own writer, stopped at
// each call on a machine that then loses power, and the day going on before
// the next hold: nothing, the page moved aside, the lock file removed. The
// next hold leaves the change with exactly one Approved event, or, where the
// page was moved aside before the write was confirmed, one more on the page
// there is now with the line that says so; a change not made has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/account_file.h"
#include "account/account_store.h"
#include "platform/env.h"
#include "platform/file.h"
#include "teller/owed_events.h"
#include "testing/account_fixture.h"
#include "testing/memory_env.h"
#include "testing/operator_lines.h"

namespace {

using testing_support::MemoryEnv;
using testing_support::OperatorLines;

constexpr int32_t kBalance = 5000;
constexpr int32_t kWithdrawn = 4321;

account::AccountNumbers Numbers(int32_t balance) {
  return account::Encrypt({12345, kTestPass, balance});
}

// Account 12345 with kBalance and a page holding one event, on disk.
void PutDay(MemoryEnv& env) {
  env.PutFile(account::AccountFileName("12345"), account::FormatAccountFile(Numbers(kBalance)));
  const std::unique_ptr<account::LockedAccount> other = [] {
    account::HoldFailure failure;
    return account::LockedAccount::Hold("22222", &failure, &OwedEvents());
  }();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->MakeChange(other->NewChange(22222, 0, 0), [] { return true; }),
            account::LockedAccount::ChangeResult::kMade);
  env.Crash();  // all of it on disk, as a program that ended long ago left it
}

// The withdrawal of kWithdrawn, as the front end makes it.
void Withdraw() {
  account::HoldFailure failure;
  const std::unique_ptr<account::LockedAccount> held =
      account::LockedAccount::Open("12345", &failure, &OwedEvents());
  if (!held) return;
  account::OwedChange entry = held->NewChange(12345, 2, kWithdrawn);
  entry.before = held->stored();
  entry.after = Numbers(kBalance - kWithdrawn);
  held->MakeChange(entry, [&] { return held->Write(entry.after).ok(); });
}

int Rows(const MemoryEnv& env, const std::string& page) {
  const std::string text = env.Content(page).value_or("");
  int rows = 0;
  for (size_t at = text.find("$4321"); at != std::string::npos; at = text.find("$4321", at + 1)) {
    ++rows;
  }
  return rows;
}

const struct {
  const char* name;
  std::function<void()> between;
} kDays[] = {
    {"nothing between", [] {}},
    {"the page moved aside", [] { ASSERT_TRUE(platform::RenameFile("log.html", "aside.html")); }},
    {"the lock file removed", [] { ASSERT_TRUE(platform::RemoveFile(platform::kLockFileName)); }},
};

TEST(OwedEventFaultTest, AWithdrawalStoppedAtAnyCallThenAPowerLossHasItsEventOnce) {
  int total = 0;
  {
    MemoryEnv env;
    platform::ScopedEnvForTesting scope(&env);
    PutDay(env);
    const int before = env.calls();
    Withdraw();
    total = env.calls() - before;
    ASSERT_EQ(Rows(env, "log.html"), 1);
  }
  for (const auto& day : kDays) {
    for (int stop = 0; stop <= total; ++stop) {
      SCOPED_TRACE(std::string(day.name) + ": stopped after " + std::to_string(stop) + " of " +
                   std::to_string(total));
      MemoryEnv env;
      platform::ScopedEnvForTesting scope(&env);
      OperatorLines lines;
      PutDay(env);
      env.StopAfter(stop);
      Withdraw();
      env.Crash();
      day.between();
      lines.Take();
      account::HoldFailure failure;
      ASSERT_NE(account::LockedAccount::Open("12345", &failure, &OwedEvents()), nullptr);
      const std::vector<std::string> told = lines.Take();
      const bool again = std::any_of(told.begin(), told.end(), [](const std::string& line) {
        return line.find("written again: its page was moved") != std::string::npos;
      });
      const std::string stored = env.Content(account::AccountFileName("12345")).value_or("");
      const bool made = stored == account::FormatAccountFile(Numbers(kBalance - kWithdrawn));
      ASSERT_TRUE(made || stored == account::FormatAccountFile(Numbers(kBalance))) << stored;
      const int on_page = Rows(env, "log.html");
      const int aside = Rows(env, "aside.html");
      if (again) {
        // Written again where the page moved aside may hold it, or not.
        EXPECT_TRUE(made);
        EXPECT_EQ(on_page, 1);
        EXPECT_LE(aside, 1);
      } else {
        EXPECT_EQ(on_page + aside, made ? 1 : 0);
      }
      EXPECT_FALSE(env.Content(account::OwedFileName("12345")));
    }
  }
}

}  // namespace
