// One event of the activity log: the seventeen lines that the writer writes
// for one service outcome (a line break, the table of its row and the
// footer table), and how much of a page's end whole events make.
#ifndef ZELB_HTMLLOG_LOG_EVENT_H_
#define ZELB_HTMLLOG_LOG_EVENT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

// The log's table is kLogTableWidth wide and has six columns: the page's header row shows
// their headers, and every event's row has a cell of the column's width in each. The widths
// add up to the table's.
struct LogColumn {
  const char* header;
  int32_t width;
};
inline constexpr int32_t kLogTableWidth = 910;
inline constexpr LogColumn kLogColumns[] = {
    {"Date", 110},   {"Time", 110},   {"Account Number", 240},
    {"Action", 150}, {"Amount", 150}, {"Result", 150},
};

// What TornEventStart relies on to tell a torn event from other text, and what EventMarkup
// keeps to: no cell's text or id holds "<", "\"" or a line end, and an event's lines, with
// either line end, are fewer than kEventSizeLimit bytes (so are the page's head lines), so
// that the page's last 2 * kEventSizeLimit bytes hold its last whole event, or its head, and
// the fragment of the event after it.
inline constexpr size_t kEventSizeLimit = 8192;

// The event's lines at |when|: date, time, |account|, the label of |action|,
// the amount and the text of |result|, then the footer. |action|: 0 or 4
// "Open Account", 1 "Check Balance", 2 "Withdraw", 3 "Deposit", 5 "zAd with
// us", anything else "UNKNOWN". |result|: 0 "Rejected", 1 "Approved",
// anything else "UNKNOWN". |amount| 0 shows as "N/A", any other as "$" and
// its decimal text. Lines end in "\n". |when|'s texts are as LocalDateTime() makes them,
// with none of the bytes that no cell holds.
std::string EventMarkup(const platform::DateTime& when, int32_t account, int32_t action,
                        int32_t amount, char result);

// Where the bytes of a torn event start in |tail|, the last bytes of a page
// whose lines before its first event are |page_head|: the end of the last
// whole event (or of the head), if what follows it is exactly what an event
// write killed part way leaves there. The write starts over the end lines,
// so that is a proper prefix of an event's lines, then nothing or the final
// part of "</body>" and "</html>" that the write had not yet overwritten,
// all with one kind of line end (LF or CR LF). std::nullopt for any other
// end: end lines after a whole event, a whole event without them, anything
// written by someone else.
std::optional<size_t> TornEventStart(std::string_view tail, std::string_view page_head);

#endif  // ZELB_HTMLLOG_LOG_EVENT_H_
