#include "teller/owed_events.h"

#include <functional>
#include <optional>
#include <string>

#include "htmllog/activity_log.h"
#include "platform/file.h"
#include "platform/operator_log.h"
#include "screens/banner.h"

namespace {

account::EventWrite WriteEvent(account::OwedChange& change, platform::FolderLock* held,
                               const std::function<platform::Status()>& keep) {
  // The caller's lock where it holds one for other files too: a second one
  // would wait for ever.
  std::optional<platform::FolderLock> own;
  if (!held) held = &own.emplace();
  OwedEvent event;
  event.id = change.id;
  event.when = {change.date, change.time};
  event.account = change.account;
  event.action = change.action;
  event.amount = change.amount;
  event.record = change.event_record;
  // An event not written stays owed; the operator learns why.
  platform::Status status;
  const OwedLogResult written = WriteOwedEvent(
      *held, event, kBackground,
      [&change, &keep](const std::string& record) {
        change.event_record = record;
        return keep();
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

bool PlaceAd(const std::string& text) {
  const platform::FolderLock lock;
  platform::Status placed = lock.status();
  if (lock.held()) {
    placed = platform::ReplaceFile(lock, kAdFileName, text, platform::Access::kShared);
  }
  platform::Report(placed);
  return placed.ok();
}

}  // namespace

const account::OwedEventWriter& OwedEvents() {
  static const account::OwedEventWriter writer = {WriteEvent, PlaceAd};
  return writer;
}
