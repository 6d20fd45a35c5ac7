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
// The event and the end lines are appended in one write, and only when the
// page has room for them (a file-size limit or a full disk would cut them
// short): an event that cannot be written whole is dropped and leaves the
// page as it was.
//
// Holds the folder lock from the first read of the page to its last line,
// so that events of two processes never mix. If the page cannot be read
// even after it was started, writes "Input file failed to open" on
// standard output and ends the process with exit status 1.
void WriteLog(int32_t account, int32_t action, int32_t amount, char result,
              const std::string& background);

// Takes the lines that are exactly "</body>" or "</html>" off "log.html",
// wherever they stand; every other line stays, and a line ending in CR LF
// is rewritten with "\n". A page whose only end lines close it, with "\n"
// line ends throughout, is cut in place and a left-over "outfile.txt" is
// removed; any other page is copied to "outfile.txt" and the complete copy
// renamed over "log.html". The page is never removed before its copy is
// complete: if the copy cannot be made, the end lines that close the page
// are cut in place and the rest of the page stays as it was.
//
// Exits as WriteLog does when "log.html" cannot be opened or read.
void StripLogEnd();

#endif  // ZELB_HTMLLOG_ACTIVITY_LOG_H_
