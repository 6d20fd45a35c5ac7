// Pages of bounded size: a page that an event would take past the limit is
// moved aside to a numbered archive, and the index gains its row; on the
// in-memory file system, where a program can stop at any call.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "htmllog/activity_log.h"
#include "htmllog/html_writer.h"
#include "htmllog/log_event.h"
#include "htmllog/log_index.h"
#include "htmllog/log_page.h"
#include "platform/env.h"
#include "platform/file.h"
#include "testing/memory_env.h"
#include "testing/operator_lines.h"

namespace {

using platform::LineEnd;
using testing_support::MemoryEnv;
using testing_support::OperatorLines;

constexpr char kFull[] = "No space left on device";

const OwedEvent kEvent{"00000000000000f1", {"01/02/26", "10:11:12"}, 24680, kLogWithdraw, 4321, ""};

int Count(const std::string& text, const std::string& part) {
  int found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// The bytes one deposit of $20 to 111 takes on a page with |line_end|.
uint64_t EventSize(LineEnd line_end) {
  return platform::TextFileSize(
      EventMarkup({"01/01/70", "00:00:00"}, 111, kLogDeposit, 20, kLogApproved), line_end);
}

// A closed page of |size| bytes with |line_end|: the head, a filler
// comment and one event.
std::string PageOfSize(uint64_t size, LineEnd line_end) {
  const std::string event =
      EventMarkup({"12/31/69", "23:59:59"}, 7, kLogCheckBalance, 0, kLogApproved);
  const std::string lines = PageHeadMarkup() + "<!---->\n" + event + HtmlPageEndMarkup();
  std::string page = platform::WithLineEnds(lines, line_end);
  page.insert(page.find("<!--") + 4, size - page.size(), '-');
  return page;
}

// The sheet's lines.
int SheetLines(const MemoryEnv& env) { return Count(env.Content("style.css").value_or(""), "\n"); }

// A folder with archives 1 to 3 and their index, as earlier rotations left
// them.
void PutArchives(MemoryEnv& env) {
  std::string index;
  for (uint64_t number = 1; number <= 3; ++number) {
    const std::string page = PageOfSize(2000, LineEnd::kLf);
    env.PutFile(ArchiveName(number), page);
    index = IndexWithRow(index, RowOfPage(number, page));
  }
  env.PutFile(kLogIndex, platform::WithLineEnds(index, platform::kTextLineEnd));
}

// An event that takes a page with |line_end| to the limit and |past| bytes
// more is the first of a new page, the old one moved aside whole as the next
// archive; one that leaves it at the limit or short of it joins it. The
// page's last event before it was written by its stamp, as events are.
TEST(LogRotationTest, AnEventPastTheLimitStartsANewPageAndThePageBecomesAnArchive) {
  for (const LineEnd line_end : {LineEnd::kLf, LineEnd::kCrLf}) {
    for (const bool archives : {false, true}) {
      for (const int past : {-1, 0, 1}) {
        SCOPED_TRACE(std::string(line_end == LineEnd::kLf ? "LF" : "CR LF") +
                     (archives ? ", archives 1 to 3" : ", a new folder") + ", past by " +
                     std::to_string(past));
        MemoryEnv env;
        platform::ScopedEnvForTesting scope(&env);
        OperatorLines lines;
        if (archives) PutArchives(env);
        const uint64_t event = EventSize(line_end);
        env.PutFile("log.html", PageOfSize(kPageLimit + past - 2 * event, line_end));
        WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");
        const std::string full = env.Content("log.html").value();
        CreateLog(platform::FolderLock(), "background.jpg");  // nothing: the page is there
        const int sheet = SheetLines(env);
        WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");

        const std::string page = env.Content("log.html").value();
        const std::string archive = ArchiveName(archives ? 4 : 1);
        const std::string index = env.Content(kLogIndex).value_or("");
        if (past <= 0) {
          const size_t kept = full.size() - platform::TextFileSize(HtmlPageEndMarkup(), line_end);
          EXPECT_EQ(page.size(), kPageLimit + past);
          EXPECT_EQ(page.substr(0, kept), full.substr(0, kept));
          EXPECT_FALSE(env.Content(archive));
          continue;
        }
        EXPECT_EQ(env.Content(archive), full);
        // A new page, as a page is started, with this platform's line ends,
        // and the sheet as it was.
        EXPECT_EQ(page.substr(0, page.size() - EventSize(platform::kTextLineEnd) -
                                     platform::TextFileSize(HtmlPageEndMarkup())),
                  platform::WithLineEnds(PageHeadMarkup(), platform::kTextLineEnd));
        EXPECT_TRUE(
            page.ends_with(platform::WithLineEnds(HtmlPageEndMarkup(), platform::kTextLineEnd)));
        EXPECT_EQ(SheetLines(env), sheet);
        // The index, newest first: the new archive's row holds its two events.
        std::string index_text;
        platform::ReadFile(kLogIndex, kPageLimit, &index_text, /*text=*/true);
        const std::vector<uint64_t> expected =
            archives ? std::vector<uint64_t>{4, 3, 2, 1} : std::vector<uint64_t>{1};
        EXPECT_EQ(IndexedArchives(index_text), expected);
        EXPECT_NE(index.find(">2</td>"), std::string::npos) << index;
        EXPECT_LT(index.find("log.html\">the newest events"), index.find(archive));
        EXPECT_TRUE(lines.Take().empty());
      }
    }
  }
}

// The row of a page: its first and last event's date and time, and its count.
TEST(LogRotationTest, AnArchivesRowTellsItsFirstAndLastEventAndItsCount) {
  const std::string page =
      PageHeadMarkup() + EventMarkup({"01/02/26", "10:11:12"}, 1, kLogDeposit, 5, kLogApproved) +
      EventMarkup({"01/02/26", "10:11:13"}, 2, kLogWithdraw, 5, kLogRejected) +
      EventMarkup({"01/03/26", "08:00:00"}, 3, kLogSignIn, 0, kLogApproved) + HtmlPageEndMarkup();
  for (const LineEnd line_end : {LineEnd::kLf, LineEnd::kCrLf}) {
    const ArchiveRow row = RowOfPage(7, platform::WithLineEnds(page, line_end));
    EXPECT_EQ(row.count, 3u);
    EXPECT_EQ(row.first.date + " " + row.first.time, "01/02/26 10:11:12");
    EXPECT_EQ(row.last.date + " " + row.last.time, "01/03/26 08:00:00");
  }
  EXPECT_EQ(RowOfPage(1, PageHeadMarkup() + HtmlPageEndMarkup()).count, 0u);
}

TEST(LogRotationTest, ArchiveNamesAreNumberedUpwardAndNothingElseIsOne) {
  EXPECT_EQ(ArchiveName(1), "log-000001.html");
  EXPECT_EQ(ArchiveName(1234567), "log-1234567.html");
  EXPECT_EQ(ArchiveNumber("log-000042.html"), 42u);
  EXPECT_EQ(ArchiveNumber("log-1234567.html"), 1234567u);
  for (const char* other : {"log-index.html", "log-000000.html", "log-00001.html",
                            "log-0000001.html", "log-00000a.html", "log.html", "log-000001.htm"}) {
    EXPECT_FALSE(ArchiveNumber(other)) << other;
  }
}

// The next number comes from the index; without one, from one listing of
// the folder; an index behind the folder never has an archive replaced.
TEST(LogRotationTest, TheNextArchiveNeverReplacesOne) {
  const struct {
    const char* name;
    bool index;
    std::vector<uint64_t> archives;
    uint64_t next;
  } kCases[] = {
      {"an index of 1 to 3", true, {1, 2, 3}, 4},
      {"no index, archives 1 and 5", false, {1, 5}, 6},
      {"an index of 1 to 3 behind archive 4", true, {1, 2, 3, 4}, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryEnv env;
    platform::ScopedEnvForTesting scope(&env);
    OperatorLines lines;
    std::string index;
    for (const uint64_t number : c.archives) {
      const std::string page = PageOfSize(2000, LineEnd::kLf);
      env.PutFile(ArchiveName(number), page);
      if (number <= 3) index = IndexWithRow(index, RowOfPage(number, page));
    }
    if (c.index) env.PutFile(kLogIndex, index);
    const std::string full = PageOfSize(kPageLimit, LineEnd::kLf);
    env.PutFile("log.html", full);
    const int lists = env.calls(MemoryEnv::Call::kList);
    WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");
    EXPECT_EQ(env.Content(ArchiveName(c.next)), full);
    for (const uint64_t number : c.archives) {
      EXPECT_EQ(env.Content(ArchiveName(number)), PageOfSize(2000, LineEnd::kLf));
    }
    EXPECT_EQ(env.calls(MemoryEnv::Call::kList) - lists, c.index && c.next == 4 ? 0 : 1);
  }
}

// Under Windows' rule a page that another program holds open is not
// renamed: the events go on it, the operator is told once, and the next
// event after it is closed moves it aside.
TEST(LogRotationTest, ARefusedRotationIsToldOnceAndTriedAtTheNextEvent) {
  MemoryEnv env;
  platform::ScopedEnvForTesting scope(&env);
  OperatorLines lines;
  env.KeepOpenFilesInPlace(true);
  env.PutFile("log.html", PageOfSize(kPageLimit, LineEnd::kLf));
  auto held =
      platform::File::Open("log.html", platform::File::Mode::kRead, platform::Access::kShared);
  ASSERT_TRUE(held);
  WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");
  WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");
  const std::vector<std::string> told = lines.Take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(MemoryEnv::kInUse), std::string::npos) << told[0];
  EXPECT_FALSE(env.Content(ArchiveName(1)));
  const std::string past = env.Content("log.html").value();
  EXPECT_EQ(past.size(), kPageLimit + 2 * EventSize(LineEnd::kLf));
  held.reset();
  WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");
  EXPECT_EQ(env.Content(ArchiveName(1)), past);
  EXPECT_TRUE(lines.Take().empty());
}

// The file that stands in for the event's entry, as in the owed events'
// fault tests: it keeps the record and goes once the event is written.
constexpr char kEntry[] = "entry";

OwedLogResult WriteEvent() {
  platform::FolderLock lock;
  OwedEvent event = kEvent;
  std::string kept;
  if (platform::ReadFile(kEntry, 200, &kept) != platform::ReadResult::kRead) {
    return OwedLogResult::kOnPage;  // no entry: nothing owed
  }
  event.record = kept;
  const OwedLogResult result =
      WriteOwedEvent(lock, event, "background.jpg", [&lock](const std::string& record) {
        return platform::ReplaceFile(lock, kEntry, record, platform::Access::kOwnerOnly);
      });
  if (result == OwedLogResult::kWritten || result == OwedLogResult::kOnPage ||
      result == OwedLogResult::kWrittenAgain) {
    platform::RemoveFile(kEntry);
  }
  return result;
}

// A full page, its sheet and its index of one archive, on disk.
void PutFullPage(MemoryEnv& env) {
  env.PutFile(ArchiveName(1), PageOfSize(2000, LineEnd::kLf));
  env.PutFile(kLogIndex, IndexWithRow("", RowOfPage(1, PageOfSize(2000, LineEnd::kLf))));
  env.PutFile("log.html", PageOfSize(kPageLimit, LineEnd::kLf));
  env.PutFile(kEntry, "");  // the event is owed, with no record yet
  {
    platform::FolderLock lock;
    CreateLog(lock, "background.jpg");  // the sheet only: the page is there
  }
  env.PutFile("style.css", env.Content("style.css").value());
}

// After an owed event's write that stopped or failed at any call of its
// rotation, the next writer and the next event: the event once, on the new
// page or the archive, the archive whole, its row in the index (or its
// failure told), and the sheet as it was.
void ExpectRotatedOnce(const MemoryEnv& env, int sheet, OperatorLines& lines) {
  WriteEvent();
  EXPECT_FALSE(env.Content(kEntry));
  // A rotation refused is made by the next event.
  if (!env.Content(ArchiveName(2))) WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");
  const std::string page = env.Content("log.html").value_or("");
  const std::optional<std::string> archive = env.Content(ArchiveName(2));
  ASSERT_TRUE(archive);
  // The page as it was, with its line ends; or, where the event went through
  // the copy (the page could not be opened for writing), with this
  // platform's, as the copy writes every line.
  std::string lf;
  for (size_t at = 0; at < archive->size(); ++at) {
    if (archive->compare(at, 2, "\r\n") != 0) lf += (*archive)[at];
  }
  const std::string full = PageOfSize(kPageLimit, LineEnd::kLf);
  const std::string end = HtmlPageEndMarkup();
  EXPECT_TRUE(lf.starts_with(full.substr(0, full.size() - end.size())));
  EXPECT_TRUE(lf.ends_with(end));
  EXPECT_FALSE(env.Content(ArchiveName(3)));
  EXPECT_EQ(Count(*archive + page, "$4321"), 1) << page;
  EXPECT_TRUE(page.ends_with(platform::WithLineEnds(end, platform::kTextLineEnd)));
  std::string index;
  platform::ReadFile(kLogIndex, kPageLimit, &index, /*text=*/true);
  if (IndexedArchives(index) != std::vector<uint64_t>{2, 1}) {
    EXPECT_EQ(IndexedArchives(index), std::vector<uint64_t>{1});
    const std::vector<std::string> told = lines.Take();
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const std::string& line) {
      return line.find(kLogIndex) != std::string::npos ||
             line.find(ArchiveName(2)) != std::string::npos;
    })) << testing::PrintToString(told);
  }
  EXPECT_EQ(SheetLines(env), sheet);
}

// The calls of an owed event that rotates the page: of each kind, and in all.
std::map<MemoryEnv::Call, int> CallsOfARotation(int* total) {
  MemoryEnv env;
  platform::ScopedEnvForTesting scope(&env);
  PutFullPage(env);
  std::map<MemoryEnv::Call, int> counts;
  for (const MemoryEnv::Call call : MemoryEnv::kEveryCall) counts[call] = -env.calls(call);
  const int before = env.calls();
  EXPECT_EQ(WriteEvent(), OwedLogResult::kWritten);
  EXPECT_TRUE(env.Content(ArchiveName(2)));
  *total = env.calls() - before;
  for (auto& [call, count] : counts) count += env.calls(call);
  return counts;
}

TEST(LogRotationTest, ARotationKilledOrLosingPowerAtAnyCallIsFinishedByTheNextEvent) {
  int total = 0;
  CallsOfARotation(&total);
  for (const bool power_loss : {false, true}) {
    for (int stop = 0; stop <= total; ++stop) {
      SCOPED_TRACE((power_loss ? "power lost after " : "killed after ") + std::to_string(stop) +
                   " of " + std::to_string(total));
      MemoryEnv env;
      platform::ScopedEnvForTesting scope(&env);
      OperatorLines lines;
      PutFullPage(env);
      const int sheet = SheetLines(env);
      env.StopAfter(stop);
      WriteEvent();
      power_loss ? env.Crash() : env.Kill();
      ExpectRotatedOnce(env, sheet, lines);
    }
  }
}

TEST(LogRotationTest, ARotationFailingAtAnyCallIsFinishedByTheNextEvent) {
  int total = 0;
  for (const auto& [call, count] : CallsOfARotation(&total)) {
    for (int nth = 1; nth <= count; ++nth) {
      SCOPED_TRACE(std::string(MemoryEnv::CallName(call)) + " " + std::to_string(nth));
      MemoryEnv env;
      platform::ScopedEnvForTesting scope(&env);
      OperatorLines lines;
      PutFullPage(env);
      const int sheet = SheetLines(env);
      env.FailCall(call, nth, kFull);
      WriteEvent();
      env.Kill();  // the program ends, and its fault with it
      ExpectRotatedOnce(env, sheet, lines);
    }
  }
}

// An owed event whose write was not confirmed before its page was moved
// aside is decided on the archive: found there, it is not written again;
// not there, it is written on the new page, late, and never "again".
TEST(LogRotationTest, AnOwedEventIsDecidedOnTheArchiveItsPageBecame) {
  for (const bool on_page : {true, false}) {
    SCOPED_TRACE(on_page ? "written before the rotation" : "recorded, not written");
    MemoryEnv env;
    platform::ScopedEnvForTesting scope(&env);
    OperatorLines lines;
    env.PutFile("log.html", PageOfSize(kPageLimit - 2 * EventSize(LineEnd::kLf), LineEnd::kLf));
    {
      // Killed after its write, before its entry went; or after its record,
      // before its write.
      platform::FolderLock lock;
      OwedEvent event = kEvent;
      WriteOwedEvent(lock, event, "background.jpg", [&](const std::string& record) {
        const platform::Status kept =
            platform::ReplaceFile(lock, kEntry, record, platform::Access::kOwnerOnly);
        return !kept || on_page ? kept : platform::Status::Error("write", "log.html", "killed");
      });
    }
    ASSERT_TRUE(env.Content(kEntry));
    // Another program's events fill the page, and the next moves it aside.
    for (int i = 0; i < 3; ++i) WriteLog(111, kLogDeposit, 20, kLogApproved, "background.jpg");
    ASSERT_TRUE(env.Content(ArchiveName(1)));
    const OwedLogResult result = WriteEvent();
    EXPECT_EQ(result, on_page ? OwedLogResult::kOnPage : OwedLogResult::kWritten);
    EXPECT_EQ(Count(env.Content(ArchiveName(1)).value() + env.Content("log.html").value(), "$4321"),
              1);
  }
}

}  // namespace
