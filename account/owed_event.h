// The events that changes of an account owe the activity log: the record
// "<account>.owed" that lets the next holder of the account's lock write an
// event whose program died between the change and the event.
//
// A change that the log must show is made in one hold of the account's
// lock, in this order: an "open" entry goes on file, then the change is
// made, then the event is written, then the entry goes. An entry found by a
// later holder tells whether its change was made (OwedChange::proof), so
// that the holder writes the event of a change that was made, exactly once,
// and drops the entry of one that was not.
//
// The file holds one line per entry, ended by LF or CR LF: the state
// ("open" while the change may or may not be made, "made" once a holder
// found it made, "undo" for an ad's price whose giving back failed after
// the customer was told that nothing was changed), the entry's id, the
// event's account, action, amount, date and time, and the proof: "opening"
// (made if the account file exists), "numbers" with the account file's
// numbers before and after (made if it holds the after numbers), "ad" with
// the same numbers, the ad's text in hexadecimal and the digest of the ad
// it replaces (AdDigest; an entry written before the digest was kept has
// none), or "deposit" with the pending deposit's name (made if the
// deposit's file exists). After them, once its event is about to be
// written, "record" and the log's record of where the event goes
// (htmllog/activity_log.h), kept until the entry goes, so that the next
// holder can tell whether the event is on the page. Nothing in it is a
// password in the clear.
#ifndef ZELB_ACCOUNT_OWED_EVENT_H_
#define ZELB_ACCOUNT_OWED_EVENT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_file.h"
#include "platform/status.h"

namespace platform {
class FolderLock;
}

namespace account {

// The price of an ad, by which an ad entry's numbers differ.
inline constexpr int32_t kAdPrice = 1000;

// The activity log's action codes of the changes that owe an event, one
// for each proof.
inline constexpr int32_t kOpeningAction = 0;
inline constexpr int32_t kWithdrawalAction = 2;
inline constexpr int32_t kDepositAction = 3;
inline constexpr int32_t kAdAction = 5;

// The digest of the ad that an ad entry replaces where there was none.
inline constexpr char kNoAd[] = "none";

struct OwedChange {
  enum class State { kOpen, kMade, kUndo };
  enum class Proof { kOpening, kNumbers, kAd, kDeposit };
  State state = State::kOpen;
  std::string id;       // unique to the change
  int32_t account = 0;  // the event's account, action and amount
  int32_t action = 0;
  int32_t amount = 0;
  std::string date;  // "MM/DD/YY" and "HH:MM:SS", taken once when the
  std::string time;  // account's lock was granted
  Proof proof = Proof::kNumbers;
  AccountNumbers before;  // kNumbers and kAd: the account file's numbers
  AccountNumbers after;   // before and after the change
  std::string ad;         // kAd: the text of the ad file
  std::string replaced;   // kAd: AdDigest of the ad it replaces; "" if unknown
  std::string deposit;    // kDeposit: the pending deposit's file
  // The log's record of where the event goes, kept right before its write:
  // digits and commas, empty until then.
  std::string event_record;
};

// "<acc>.owed".
std::string OwedFileName(const std::string& acc);

std::string FormatOwedChanges(const std::vector<OwedChange>& changes);
// std::nullopt if |text| is not a list of entries.
std::optional<std::vector<OwedChange>> ParseOwedChanges(std::string_view text);
// One entry's line, without its line end; std::nullopt if it is none.
std::optional<OwedChange> ParseOwedChange(std::string_view line);

// The digest that an ad entry keeps of the ad file's text |ad| (as read in
// text mode), or kNoAd without one.
std::string AdDigest(const std::optional<std::string>& ad);

// Which ad the ad file holds, |ad| as read (std::nullopt for none), for the
// ad entry |change|: its own, the one it replaced (or none where there was
// none), or another one, a later purchase's. An entry without a digest of
// the ad it replaced tells no replaced ad from a later one: every ad but
// its own counts as a later one, so that recovery never puts an older ad
// over a newer one.
enum class AdHeld { kEntrys, kReplaced, kLater };
AdHeld WhichAd(const OwedChange& change, const std::optional<std::string>& ad);

// How a try to write an owed event ended.
enum class EventWrite {
  kWritten,       // written now
  kOnPage,        // its record proved it on the page already
  kWrittenAgain,  // written now, though the page it was recorded on was moved
                  // aside since and may hold it too
  kOwed,          // not written: it stays owed
};

// What the front end gives a hold of an account so that the events its
// changes owe are written; the worker gives none, and writes no event.
struct OwedEventWriter {
  // Writes the event of |change| exactly once wherever the page can tell,
  // under |lock| if one is given (its holder holds it for other files too)
  // or else under a folder lock of its own. Right before the write it sets
  // |change|.event_record and calls |keep|, which puts the entry on disk
  // with it: a failure there leaves the event unwritten. |keep|'s |again|
  // says that the write is one again (kWrittenAgain), so that the line is
  // told before the write. An event whose record proves it on the page is
  // not written again.
  std::function<EventWrite(OwedChange& change, platform::FolderLock* lock,
                           const std::function<platform::Status(bool again)>& keep)>
      write;
  // For an ad purchase whose program died after the charge: under one hold
  // of the folder lock, looks at what the ad file holds (WhichAd) and, where
  // it is the replaced ad, puts the entry's ad in place; where it is a later
  // one, tells whether the entry's event is on the page.
  enum class AdSettled {
    kInPlace,       // the entry's ad is in place, or a later ad and a page moved aside
                    // since the event's record: the purchase stands, its event is owed
    kPlaced,        // it is in place now
    kLaterOnPage,   // a later ad, and the event is on the page: the purchase stands
    kLaterNoEvent,  // a later ad, and no event: the price goes back
    kUndecided,     // the ad file or the page cannot be told or written now (on
                    // Windows, one that another program holds open): the next
                    // holder decides
  };
  std::function<AdSettled(const OwedChange& change)> settle_ad;
};

}  // namespace account

#endif  // ZELB_ACCOUNT_OWED_EVENT_H_
