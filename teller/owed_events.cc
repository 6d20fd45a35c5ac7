#include "teller/owed_events.h"

#include <functional>
#include <optional>
#include <string>

#include "htmllog/activity_log.h"
#include "platform/file.h"
#include "platform/operator_log.h"
#include "screens/banner.h"

namespace {

// The activity log's codes are the ones the entries carry.
static_assert(kLogOpenAccount == account::kOpeningAction);
static_assert(kLogWithdraw == account::kWithdrawalAction);
static_assert(kLogDeposit == account::kDepositAction);
static_assert(kLogAd == account::kAdAction);

// The longest ad file read to tell which ad it is: an entry's ad is far
// shorter, since its owed file holds it twice over in hexadecimal.
constexpr uint64_t kMaxAdSize = 1 << 20;

OwedEvent EventOf(const account::OwedChange& change) {
  OwedEvent event;
  event.id = change.id;
  event.when = {change.date, change.time};
  event.account = change.account;
  event.action = change.action;
  event.amount = change.amount;
  event.record = change.event_record;
  return event;
}

account::EventWrite WriteEvent(account::OwedChange& change, platform::FolderLock* held,
                               const std::function<platform::Status(bool again)>& keep) {
  // The caller's lock where it holds one for other files too: a second one
  // would wait for ever.
  std::optional<platform::FolderLock> own;
  if (!held) held = &own.emplace();
  OwedEvent event = EventOf(change);
  // An event not written stays owed; the operator learns why.
  platform::Status status;
  const OwedLogResult written = WriteOwedEvent(
      *held, event, kBackground,
      [&change, &keep, &event](const std::string& record) {
        change.event_record = record;
        return keep(event.again);
      },
      &status);
  change.event_record = event.record;
  switch (written) {
    case OwedLogResult::kWritten: return account::EventWrite::kWritten;
    case OwedLogResult::kOnPage: return account::EventWrite::kOnPage;
    case OwedLogResult::kWrittenAgain: return account::EventWrite::kWrittenAgain;
    case OwedLogResult::kNotWritten:
    case OwedLogResult::kUnreadable: break;
  }
  platform::Report(status);
  return account::EventWrite::kOwed;
}

using AdSettled = account::OwedEventWriter::AdSettled;

// Which ad the ad file holds for |change|, read under the folder lock;
// std::nullopt where
// it cannot be read now (on Windows, held open by another program that
// shares no reading: what it holds is then no proof either way).
std::optional<account::AdHeld> AdOnFile(const account::OwedChange& change) {
  // Something other than a file (a folder) holds no ad of any purchase.
  if (platform::LookUp(kAdFileName) == platform::Entry::kOther) return account::AdHeld::kLater;
  std::string text;
  platform::Status read;
  switch (platform::ReadFile(kAdFileName, kMaxAdSize, &text, /*text=*/true, &read)) {
    case platform::ReadResult::kMissing: return account::WhichAd(change, std::nullopt);
    case platform::ReadResult::kRead: return account::WhichAd(change, text);
    case platform::ReadResult::kUnreadable: break;
  }
  platform::Report(read);
  return std::nullopt;
}

AdSettled SettleAd(const account::OwedChange& change) {
  platform::FolderLock lock;
  if (!lock.held()) {
    platform::Report(lock.status());
    return AdSettled::kUndecided;
  }
  const std::optional<account::AdHeld> held = AdOnFile(change);
  if (!held) return AdSettled::kUndecided;
  switch (*held) {
    case account::AdHeld::kEntrys: return AdSettled::kInPlace;
    case account::AdHeld::kReplaced: {
      const platform::Status placed =
          platform::ReplaceFile(lock, kAdFileName, change.ad, platform::Access::kShared);
      platform::Report(placed);
      return placed.ok() ? AdSettled::kPlaced : AdSettled::kUndecided;
    }
    case account::AdHeld::kLater: break;
  }
  platform::Status status;
  switch (OwedEventOnPage(lock, EventOf(change), &status)) {
    case OwedOnPage::kYes: return AdSettled::kLaterOnPage;
    case OwedOnPage::kNo: return AdSettled::kLaterNoEvent;
    // The page its event went to was moved aside, holding it or not: the
    // purchase stands, and its event is written again and told.
    case OwedOnPage::kMoved: return AdSettled::kInPlace;
    case OwedOnPage::kUnreadable: break;
  }
  platform::Report(status);
  return AdSettled::kUndecided;
}

}  // namespace

const account::OwedEventWriter& OwedEvents() {
  static const account::OwedEventWriter writer = {WriteEvent, SettleAd};
  return writer;
}
