// The activity log: one coloured event per service outcome on the page
// "log.html" in the working folder.
#ifndef ZELB_HTMLLOG_ACTIVITY_LOG_H_
#define ZELB_HTMLLOG_ACTIVITY_LOG_H_

#include <cstdint>
#include <string>

// The action codes that the services report.
enum LogAction : int32_t {
  kLogOpenAccount = 0,
  kLogCheckBalance = 1,
  kLogWithdraw = 2,
  kLogDeposit = 3,
  kLogSignIn = 4,  // shown as "Open Account"
  kLogAd = 5,
};

// The result codes.
constexpr char kLogRejected = 0;
constexpr char kLogApproved = 1;

// Adds one event to the log page, starting the page (and its style sheet,
// with |background| as the background image) if it cannot be opened. The
// event is a line break, a table of one row (date, time, |account|, the
// label of |action|, the amount and the text of |result|) and a footer
// table; the page is closed again with "</body>" and "</html>".
//
// |action|: 0 or 4 "Open Account", 1 "Check Balance", 2 "Withdraw",
// 3 "Deposit", 5 "zAd with us", anything else "UNKNOWN". |result|:
// 0 "Rejected", 1 "Approved", anything else "UNKNOWN". |amount| 0 shows as
// "N/A", any other as "$" and its decimal text.
//
// Every line that is exactly "</body>" or "</html>" is taken off the page
// first, wherever it stands, and every line is given this platform's line
// end ("\n", CR LF on Windows). The event and the end lines are then written in one positioned
// write over the page's closing end lines, so that a reader never sees the
// page cut, or through a complete copy of the page ("outfile.txt") renamed
// over it, when the page holds more to take off.
//
// An event reads the whole page only when the page's stamp (its identity,
// size, times and the hash of its tail, kept in a note of the working
// folder) does not prove it exactly as the last event left it: where the
// file system keeps no notes, and always on Windows, every event does. A
// change made within one tick of the file system's clock after an event
// can pass for the event's own write.
//
// An event that cannot be written whole (a file-size limit, a full disk) is
// dropped and leaves the page as it was; should its write fail part way, the
// page is cut back and its end lines written back.
//
// Holds the folder lock from the first read of the page to its last line,
// so that events of two processes never mix. If the page cannot be read
// even after it was started, writes "Input file failed to open" on
// standard output and ends the process with exit status 1. A new page gets
// its background image, as |background| beside it, unless something has
// that name.
void WriteLog(int32_t account, int32_t action, int32_t amount, char result,
              const std::string& background);

#endif  // ZELB_HTMLLOG_ACTIVITY_LOG_H_
