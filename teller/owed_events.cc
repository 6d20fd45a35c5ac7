#include "teller/owed_events.h"

#include <optional>

#include "htmllog/activity_log.h"
#include "platform/file.h"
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
  return WriteOwedEvent(*held, event, kBackground) == OwedLogResult::kWritten;
}

bool PlaceAd(const std::string& text) {
  const platform::FolderLock lock;
  return lock.held() && platform::ReplaceFile(lock, kAdFileName, text, platform::Access::kShared);
}

}  // namespace

const account::OwedEventWriter& OwedEvents() {
  static const account::OwedEventWriter writer = {WriteEvent, PlaceAd};
  return writer;
}
