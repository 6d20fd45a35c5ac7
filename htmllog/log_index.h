// The log's archives and its index: the pages that a rotation moved aside,
// "log-000001.html", "log-000002.html" and so on, numbered upward and never
// reused, and "log-index.html", which links "log.html" and every archive.
#ifndef ZELB_HTMLLOG_LOG_INDEX_H_
#define ZELB_HTMLLOG_LOG_INDEX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

// The index's name.
extern const char kLogIndex[];  // "log-index.html"

// The most bytes a page may hold before an event moves it aside: about
// 10,000 events, more than a day of ten machines, which a browser opens in a
// few seconds.
inline constexpr uint64_t kPageLimit = uint64_t{8} << 20;

// "log-" and |number| in at least six digits, ".html".
std::string ArchiveName(uint64_t number);
// The number of an archive's name; std::nullopt for any other name.
std::optional<uint64_t> ArchiveNumber(std::string_view name);

// What the index tells of one archive: its first and last event's date and
// time, and how many events it holds.
struct ArchiveRow {
  uint64_t number = 0;
  platform::DateTime first, last;
  uint64_t count = 0;
};

// The row of a page, |page| its bytes (LF or CR LF), as archive |number|.
ArchiveRow RowOfPage(uint64_t number, std::string_view page);

// The archives that |index| (its bytes, with "\n" line ends) has rows for,
// newest first; none for a text that is no index.
std::vector<uint64_t> IndexedArchives(std::string_view index);

// The index that replaces |index| (as IndexedArchives reads it; empty where
// there is none) once |row| joins it: the link to "log.html" as "the newest
// events" first, then |row|, then the rows that |index| had, with "\n" line
// ends. |index| as it was where it has a row for |row|'s archive already.
std::string IndexWithRow(std::string_view index, const ArchiveRow& row);

#endif  // ZELB_HTMLLOG_LOG_INDEX_H_
