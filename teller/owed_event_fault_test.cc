// A withdrawal with its owed event, by the front end's own writer, stopped at
// each call on a machine that then loses power, and the day going on before
// the next hold: nothing, the page moved aside, the lock file removed. The
// next hold leaves the change with exactly one Approved event, or, where the
// page was moved aside before the write was confirmed, one more on the page
// there is now with the line that says so; a change not made has none. The
// same for the hold that writes the event again, itself stopped at each call.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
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

// The operator's lines that a program wrote before it stopped: one killed
// while it holds its locks takes the lines queued meanwhile with it. The
// program dies at its first call after the stop, so a line written before
// that call reaches the operator.
class LinesBeforeTheStop : public platform::OperatorSink {
 public:
  explicit LinesBeforeTheStop(MemoryEnv& env) : env_(env) {
    platform::UseSinkForTesting(this, "test");
  }
  ~LinesBeforeTheStop() override { platform::UseSinkForTesting(nullptr, ""); }
  LinesBeforeTheStop(const LinesBeforeTheStop&) = delete;
  LinesBeforeTheStop& operator=(const LinesBeforeTheStop&) = delete;

  // MemoryEnv's stop and power loss, which end the program.
  void StopAfter(int calls) {
    last_ = env_.calls() + calls;
    env_.StopAfter(calls);
  }
  void Crash() {
    env_.Crash();
    last_ = std::numeric_limits<int>::max();
  }

  bool Write(std::string_view line) override {
    if (env_.calls() <= last_) lines_.emplace_back(line);
    return true;
  }
  bool Told(std::string_view text) const {
    return std::any_of(lines_.begin(), lines_.end(), [text](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

 private:
  MemoryEnv& env_;
  int last_ = std::numeric_limits<int>::max();
  std::vector<std::string> lines_;
};

constexpr int32_t kBalance = 5000;
constexpr int32_t kWithdrawn = 4321;

account::AccountNumbers Numbers(int32_t balance) {
  return account::Encrypt({12345, kTestPass, balance});
}

// An event of account 22222, which starts a page where there is none.
void OtherEvent() {
  const std::unique_ptr<account::LockedAccount> other = [] {
    account::HoldFailure failure;
    return account::LockedAccount::Hold("22222", &failure, &OwedEvents());
  }();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->MakeChange(other->NewChange(22222, 0, 0), [] { return true; }),
            account::LockedAccount::ChangeResult::kMade);
}

// Account 12345 with kBalance and a page holding one event, on disk.
void PutDay(MemoryEnv& env) {
  env.PutFile(account::AccountFileName("12345"), account::FormatAccountFile(Numbers(kBalance)));
  OtherEvent();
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

// The withdrawal killed between its event's write and its entry's drop, its
// page moved aside (and a new page started, or not): the next hold writes
// the event again. That hold is stopped at each of its calls, the machine
// loses power, and the page is moved aside once more or not before the last
// hold. The event may then stand on each page once, and wherever it stands
// more than once a line that reached the operator says that it was written
// again.
TEST(OwedEventFaultTest, AHoldThatWritesAnEventAgainTellsItWhereverItIsStopped) {
  const auto killed_before_the_drop = [](MemoryEnv& env, bool new_page) {
    PutDay(env);
    env.FailCall(MemoryEnv::Call::kRemove, 1, "killed", account::OwedFileName("12345"));
    Withdraw();
    env.Crash();
    ASSERT_EQ(Rows(env, "log.html"), 1);
    ASSERT_TRUE(platform::RenameFile("log.html", "aside.html"));
    if (new_page) OtherEvent();
  };
  const auto hold = [] {
    account::HoldFailure failure;
    account::LockedAccount::Open("12345", &failure, &OwedEvents());
  };
  for (const bool new_page : {false, true}) {
    int total = 0;
    {
      MemoryEnv env;
      platform::ScopedEnvForTesting scope(&env);
      killed_before_the_drop(env, new_page);
      const int before = env.calls();
      hold();
      total = env.calls() - before;
    }
    for (const bool moved_again : {false, true}) {
      for (int stop = 0; stop < total; ++stop) {
        SCOPED_TRACE(std::string(new_page ? "a new page, " : "no new page, ") +
                     (moved_again ? "moved again" : "not moved again") + ": stopped after " +
                     std::to_string(stop) + " of " + std::to_string(total));
        MemoryEnv env;
        platform::ScopedEnvForTesting scope(&env);
        LinesBeforeTheStop lines(env);
        killed_before_the_drop(env, new_page);
        lines.StopAfter(stop);
        hold();
        lines.Crash();
        if (moved_again && env.Content("log.html")) {
          ASSERT_TRUE(platform::RenameFile("log.html", "aside-2.html"));
        }
        hold();
        const int pages[] = {Rows(env, "aside.html"), Rows(env, "aside-2.html"),
                             Rows(env, "log.html")};
        EXPECT_LE(*std::max_element(std::begin(pages), std::end(pages)), 1);
        if (pages[0] + pages[1] + pages[2] > 1) {
          EXPECT_TRUE(lines.Told("written again: its page was moved"));
        }
        EXPECT_FALSE(env.Content(account::OwedFileName("12345")));
      }
    }
  }
}

}  // namespace
