// The activity log: one coloured event per service outcome on the page
// "log.html" in the working folder.
#ifndef ZELB_HTMLLOG_ACTIVITY_LOG_H_
#define ZELB_HTMLLOG_ACTIVITY_LOG_H_

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/file.h"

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
// first, wherever it stands. The event and the end lines are then written
// in one positioned write over the page's closing end lines, with the line
// end of the page's last line (so that a page that machines of both
// platforms write keeps its kinds of line end and is never copied for
// them), so that a reader never sees the page cut; or, when the page holds
// more to take off, through a complete copy of the page (kLogCopy), flushed
// to disk and renamed over it, the folder flushed after, which gives every
// line this platform's line end ("\n", CR LF on Windows).
//
// An event reads the whole page only when the page's stamp (its number,
// size, times and the hash of its tail, kept in the note of the folder's
// lock file) does not prove it exactly as the last event left it, on this
// machine or another that shares the folder. A change made within one tick
// of the file system's clock after an event can pass for the event's own
// write, and on Windows, where a user can set every time of a file, so can
// an edit that puts the times back.
//
// Pages are of bounded size: an event that would take a page closed by its
// end lines past kPageLimit (htmllog/log_index.h) first moves it aside, in
// the same hold of the folder lock, to the next archive "log-NNNNNN.html"
// (never replacing one), adds the archive's row to "log-index.html" and
// starts a new page, whose style sheet is written only where it is missing;
// a rotation cut short is finished so by the next event. A rename refused
// (on Windows, a page held open) leaves the event on the page past the limit,
// told once to the operator, and is tried again at the next event.
//
// An event that cannot be written whole (a file-size limit, a full disk) is
// dropped and leaves the page as it was; should its write fail part way, the
// page is cut back and its end lines written back.
//
// Holds the folder lock from the first read of the page to its last line,
// so that events of two processes never mix, on one machine or several;
// without the lock the event is dropped. The in-place write, like every
// visible change, is made only while the lock file bears its name; an event
// refused so is made again under a folder lock taken anew, up to
// platform::kMostTriesAfterLostName tries, and a page whose creation was
// refused so is no page that cannot be read. If the page cannot be read even
// after it was started (or, without the lock, at all), writes "Input file
// failed to open" on standard output and ends the process with exit
// status 1. A new page gets its background image, as
// |background| beside it, unless something has that name. An event not
// written is told, with its cause, to the operator's log
// (platform/operator_log.h), once the folder lock is released.
void WriteLog(int32_t account, int32_t action, int32_t amount, char result,
              const std::string& background);

// An Approved event that a change of an account owes the log, written exactly once by
// whichever program finds it owed.
struct OwedEvent {
  std::string id;           // unique to the change: 16 lowercase hex digits
  platform::DateTime when;  // taken once, when the change's account lock was granted
  int32_t account = 0;
  int32_t action = 0;
  int32_t amount = 0;
  // The event's record (see WriteOwedEvent): where an earlier try put it, kept with its
  // entry; empty where no try came so far as to keep one.
  std::string record;
  // Set by WriteOwedEvent before it calls |keep|: the record's page was moved aside, so
  // the write is one again (kWrittenAgain).
  bool again = false;
};

enum class OwedLogResult {
  kWritten,       // the event is on the page now
  kOnPage,        // its record proves it on the page already: not written again
  kWrittenAgain,  // written now, though its record shows a page moved aside since, which may
                  // hold it too (a write killed before it was confirmed)
  kNotWritten,    // the page cannot be written now (no folder lock, a full disk, a size
                  // limit, a lock file that lost its name): the event stays owed
  kUnreadable,    // a page exists but cannot be read: the event stays owed
};

// Keeps |record| with the event's entry, on disk, before the event is made visible: the
// event is not written where it fails.
using EventRecorder = std::function<platform::Status(const std::string& record)>;

// Writes |event| as an Approved event (result 1) under |lock|, which the caller holds and
// passes in (it may hold it for other files too, so this never takes a second one),
// unless its record proves it on the page already. Never ends the process.
//
// The event is written as WriteLog writes one, a new page started the same way, with
// three steps more. Right before the write that makes it visible, |keep| puts its record
// on disk with the caller's entry: the offset of its first byte in the file it goes into
// (the page, or the copy renamed over it), a hash of up to 4 KiB of the bytes before
// that offset, the file's number, and for a copy the number and size of the page it
// replaces. After the write the page is flushed, and the lock file's name is checked
// again: the caller drops its entry only on kWritten or kWrittenAgain, and that drop is
// the mark that the event is on the page.
//
// With a record from an earlier try, log.html decides: bytes before the offset that
// match the hash and the event's own lines at it, with either line end, mean kOnPage
// (also on a copy of the folder); matching bytes without the lines mean the same page,
// not yet written (where those bytes are the page whole, a new page's head and its
// first events, which a page started since may repeat, only where the page's number is
// the record's too); the page that a copy was to
// replace, still as it was, means the same. Where log.html does not decide, the archive
// that a rotation made of the record's page (bearing its file number, named by the
// rotation's mark or among the index's newest) decides by the same rules. Anything else
// (no page, another page) means the page was moved aside by hand after the record: it
// may hold the event or not, so the event is written again (kWrittenAgain) for the
// caller to tell. A fragment of a write killed
// part way is cut away first as by WriteLog.
//
// |event|.record holds, after the call, the record the caller's entry should keep: the
// new one where the event may stand on the page, empty where it is known not written.
// |status| tells why an event is not written: the first step that failed.
OwedLogResult WriteOwedEvent(platform::FolderLock& lock, OwedEvent& event,
                             const std::string& background, const EventRecorder& keep,
                             platform::Status* status = nullptr);

// What |event|'s record tells of log.html as it is now, under the folder lock |lock| (as
// WriteOwedEvent tells before it writes): kNo without a record. |status| tells why
// kUnreadable.
enum class OwedOnPage {
  kYes,         // the event stands on it
  kNo,          // the page of the record (or a copy of it, or its archive) without the event
  kMoved,       // another page, or none, and no archive of it: the record's page was moved
                // aside since
  kUnreadable,  // a page that cannot be read
};
OwedOnPage OwedEventOnPage(const platform::FolderLock& lock, const OwedEvent& event,
                           platform::Status* status = nullptr);

// The copy that an event is written through when the page must be rewritten.
extern const char kLogCopy[];  // "outfile.txt"

#endif  // ZELB_HTMLLOG_ACTIVITY_LOG_H_
