#include "teller/owed_events.h"

#include <optional>

#include "htmllog/activity_log.h"
#include "platform/file.h"
#include "platform/operator_log.h"
#include "screens/banner.h"

namespace {

bool WriteEvent(const account::OwedChange& change, platform::FolderLock* held) {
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
  // An event not written stays owed; the operator learns why.
  platform::Status status;
  if (WriteOwedEvent(*held, event, kBackground, &status) == OwedLogResult::kWritten) return true;
  platform::Report(status);
  return false;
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
