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

const OwedEvent kEvent{"00000000000000f1", {"01/02/26", "10:11:12"}, 24680, kLogWithdraw, 4321, ""};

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

// The file that stands in for the event's entry: it keeps the record, on
// disk as the account store keeps it, and goes once the event is written.
constexpr char kEntry[] = "entry";

bool Written(OwedLogResult result) {
  return result == OwedLogResult::kWritten || result == OwedLogResult::kOnPage ||
         result == OwedLogResult::kWrittenAgain;
}

Outcome WriteEvent() {
  platform::FolderLock lock;
  Outcome outcome;
  OwedEvent event = kEvent;
  std::string kept;
  if (platform::ReadFile(kEntry, 200, &kept) == platform::ReadResult::kRead) event.record = kept;
  outcome.result = WriteOwedEvent(
      lock, event, "background.jpg",
      [&lock](const std::string& record) {
        return platform::ReplaceFile(lock, kEntry, record, platform::Access::kOwnerOnly);
      },
      &outcome.status);
  if (!lock.held()) outcome.status = lock.status();
  if (Written(outcome.result)) platform::RemoveFile(kEntry);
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

// Expects the event, after a first try that gave |first|, on the page
// once and the page closed: the next writer, on a file system that works
// again, writes it or finds it there while its entry stands, and an entry
// gone means that the event is on the page already.
void ExpectOnThePageOnceByTheNextWriter(const MemoryEnv& env, OwedLogResult first) {
  const bool entry = env.Content(kEntry).has_value();
  if (entry || !Written(first)) {
    const OwedLogResult next = WriteEvent().result;
    EXPECT_TRUE(next == OwedLogResult::kWritten || (entry && next == OwedLogResult::kOnPage))
        << static_cast<int>(next);
  }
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
        ExpectOnThePageOnceByTheNextWriter(env, outcome.result);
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
      ExpectOnThePageOnceByTheNextWriter(env, outcome.result);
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

// A record whose page cannot be read proves nothing: the event is not
// written again on its word but stays owed, and is found once it can.
TEST(LogFaultTest, ARecordWhosePageCannotBeReadNeverWritesAnEventTwice) {
  MemoryEnv env;
  platform::ScopedEnvForTesting scope(&env);
  platform::FolderLock lock;
  OwedEvent event = kEvent;
  const auto keep = [](const std::string&) { return platform::Status(); };
  ASSERT_EQ(WriteOwedEvent(lock, event, "background.jpg", keep), OwedLogResult::kWritten);
  ASSERT_FALSE(event.record.empty());
  env.FailCall(Call::kRead, 1, "Input/output error");
  platform::Status status;
  EXPECT_EQ(WriteOwedEvent(lock, event, "background.jpg", keep, &status),
            OwedLogResult::kUnreadable);
  EXPECT_EQ(status.ToString(), "log.html: read: Input/output error");
  EXPECT_EQ(WriteOwedEvent(lock, event, "background.jpg", keep), OwedLogResult::kOnPage);
  EXPECT_EQ(EventRows(env.Content("log.html").value_or("")), 1);
}

}  // namespace
