// The watcher of a long wait for a lock, the same on every platform.
#include "platform/lock_wait.h"

#include <system_error>
#include <utility>

#include "platform/file.h"
#include "platform/operator_log.h"

namespace platform {

LockWait::LockWait(std::string lock)
    : lock_(std::move(lock)), start_(std::chrono::steady_clock::now()) {
  try {
    watcher_ = std::thread([this] { Watch(); });
  } catch (const std::system_error&) {
    // No thread to be had: the wait goes on untold.
  }
}

LockWait::~LockWait() { Stop(); }

void LockWait::Watch() {
  std::unique_lock<std::mutex> hold(mutex_);
  if (over_.wait_for(hold, std::chrono::seconds(kLongLockWaitSeconds),
                     [this] { return over_now_; })) {
    return;
  }
  told_ = true;
  hold.unlock();
  ReportLineAtOnce(std::string(kLockFileName) + ": waiting for " + lock_ + " for " +
                   std::to_string(kLongLockWaitSeconds) + " s");
}

bool LockWait::Stop() {
  if (!watcher_.joinable()) return false;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    over_now_ = true;
  }
  over_.notify_one();
  watcher_.join();
  return told_;
}

void LockWait::Granted() {
  if (!Stop()) return;
  const auto waited =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
  ReportLine(std::string(kLockFileName) + ": " + lock_ + " granted after " +
             std::to_string(waited.count()) + " s");
}

}  // namespace platform
