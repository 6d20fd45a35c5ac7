// An owed event written against a file system that fails at each of its
// calls in turn, and by a program that stops at each call on a machine
// that then loses power: the next writer leaves it on the page exactly
// once, and the page whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "htmllog/activity_log.h"
#include "platform/env.h"
#include "platform/file.h"
#include "testing/memory_env.h"
#include "testing/operator_lines.h"

namespace {

using testing_support::MemoryEnv;
using testing_support::OperatorLines;
using Call = MemoryEnv::Call;

constexpr char kFull[] = "No space left on device";
// The end lines, as this platform writes them.
const std::string kEnd = platform::WithLineEnds("</body>\n</html>\n", platform::kTextLineEnd);

const OwedEvent kEvent{"00000000000000f1", {"01/02/26", "10:11:12"}, 24680, kLogWithdraw, 4321};

// How many times |page| holds the event's amount.
int EventRows(const std::string& page) {
  int rows = 0;
  for (size_t at = page.find("$4321"); at != std::string::npos; at = page.find("$4321", at + 1)) {
    ++rows;
  }
  return rows;
}

struct Outcome {
  OwedLogResult result = OwedLogResult::kNotWritten;
  platform::Status status;
};

Outcome WriteEvent() {
  platform::FolderLock lock;
  Outcome outcome;
  outcome.result = WriteOwedEvent(lock, kEvent, "background.jpg", &outcome.status);
  if (!lock.held()) outcome.status = lock.status();
  return outcome;
}

// The pages an event goes into: none yet, one that an event of another
// program left.
const struct {
  const char* name;
  bool exists;
  std::function<void(MemoryEnv&)> put;
} kPages[] = {
    {"a new page", false, [](MemoryEnv&) {}},
    {"a page with an event", true,
     [](MemoryEnv& env) {
       WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");
       env.Crash();  // all of it on disk, as a program that ended long ago left it
     }},
};

// Expects the next writer, on a file system that works again, to leave
// the event on the page once, and the page closed.
void ExpectOnThePageOnceByTheNextWriter(const MemoryEnv& env) {
  EXPECT_EQ(WriteEvent().result, OwedLogResult::kWritten);
  const std::string page = env.Content("log.html").value_or("");
  EXPECT_EQ(EventRows(page), 1) << page;
  EXPECT_TRUE(page.ends_with(kEnd)) << page;
}

std::vector<std::pair<Call, int>> CallsOfAnEvent(const std::function<void(MemoryEnv&)>& put,
                                                 int* total) {
  MemoryEnv env;
  platform::ScopedEnvForTesting scope(&env);
  put(env);
  std::vector<std::pair<Call, int>> counts;
  for (const Call call : MemoryEnv::kEveryCall) counts.emplace_back(call, -env.calls(call));
  const int before = env.calls();
  EXPECT_EQ(WriteEvent().result, OwedLogResult::kWritten);
  *total = env.calls() - before;
  for (auto& [call, count] : counts) count += env.calls(call);
  return counts;
}

TEST(LogFaultTest, AnEventThatFailsAtAnyCallIsWrittenOnceByTheNextWriter) {
  for (const auto& page : kPages) {
    int total = 0;
    for (const auto& [call, count] : CallsOfAnEvent(page.put, &total)) {
      for (int nth = 1; nth <= count; ++nth) {
        SCOPED_TRACE(std::string(page.name) + ": " + MemoryEnv::CallName(call) + " " +
                     std::to_string(nth));
        MemoryEnv env;
        platform::ScopedEnvForTesting scope(&env);
        OperatorLines lines;
        page.put(env);
        env.FailCall(call, nth, kFull);
        const Outcome outcome = WriteEvent();
        // A look-up tells only what it found, not why it failed.
        if (outcome.result != OwedLogResult::kWritten && call != Call::kLookUp) {
          EXPECT_EQ(outcome.status.cause(), kFull) << outcome.status.ToString();
        }
        ExpectOnThePageOnceByTheNextWriter(env);
      }
    }
  }
}

TEST(LogFaultTest, AnEventStoppedAtAnyCallThenAPowerLossIsWrittenOnceByTheNextWriter) {
  for (const auto& page : kPages) {
    int total = 0;
    CallsOfAnEvent(page.put, &total);
    for (int stop = 0; stop <= total; ++stop) {
      SCOPED_TRACE(std::string(page.name) + ": stopped after " + std::to_string(stop) + " of " +
                   std::to_string(total));
      MemoryEnv env;
      platform::ScopedEnvForTesting scope(&env);
      OperatorLines lines;
      page.put(env);
      env.StopAfter(stop);
      const Outcome outcome = WriteEvent();
      if (outcome.result != OwedLogResult::kWritten) {
        EXPECT_FALSE(outcome.status.ok());
        if (page.exists) {
          EXPECT_EQ(outcome.status.cause(), MemoryEnv::kStopped) << outcome.status.ToString();
        }
      }
      env.Crash();
      ExpectOnThePageOnceByTheNextWriter(env);
    }
  }
}

// A page with an event, made long enough to be read in four parts at
// once, each on a thread of its own.
std::string LongPage() {
  MemoryEnv env;
  platform::ScopedEnvForTesting scope(&env);
  WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");
  std::string page = env.Content("log.html").value_or("");
  const std::string row =
      platform::WithLineEnds("<tr><td>filler</td></tr>\n", platform::kTextLineEnd);
  std::string rows;
  while (rows.size() < (size_t{17} << 20)) rows += row;
  page.insert(page.size() - kEnd.size(), rows);
  return page;
}

// A program that stops as it reads a long page without a stamp, up to
// where each part's first read fails at once: the failure is told, and the
// page is left as it was.
TEST(LogFaultTest, ALongPageStoppedAsItIsReadInPartsIsLeftAsItWas) {
  const std::string page = LongPage();
  // The lock file's calls, the page's open and size, its parts' starts and
  // their first reads lie within the first 16 calls.
  for (int stop = 0; stop <= 16; ++stop) {
    SCOPED_TRACE("stopped after " + std::to_string(stop));
    MemoryEnv env;
    platform::ScopedEnvForTesting scope(&env);
    OperatorLines lines;
    env.PutFile("log.html", page);
    env.StopAfter(stop);
    const Outcome outcome = WriteEvent();
    EXPECT_NE(outcome.result, OwedLogResult::kWritten);
    EXPECT_EQ(outcome.status.cause(), MemoryEnv::kStopped) << outcome.status.ToString();
    EXPECT_EQ(env.Content("log.html"), page);
  }
}

// The lock file's records decide whether an owed event is on the page
// already: records that cannot be read prove nothing, so the event is not
// written again on their word but stays owed, and is found once they can.
TEST(LogFaultTest, RecordsThatCannotBeReadNeverWriteAnEventTwice) {
  MemoryEnv env;
  platform::ScopedEnvForTesting scope(&env);
  ASSERT_EQ(WriteEvent().result, OwedLogResult::kWritten);
  env.FailCall(Call::kRead, 1, "Input/output error");
  const Outcome unread = WriteEvent();
  EXPECT_EQ(unread.result, OwedLogResult::kNotWritten);
  EXPECT_EQ(unread.status.ToString(), "zelb.lock: read: Input/output error");
  ExpectOnThePageOnceByTheNextWriter(env);
}

}  // namespace
