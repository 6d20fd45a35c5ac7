// The operator's view of a long wait for a lock of the lock file. A lock is
// held for a few milliseconds (an event, a replacement flushed to disk,
// over a network too), so a wait of kLongLockWaitSeconds means a holder
// that is stopped, frozen or cut off: the operator's log (operator_log.h)
// gets one line while the wait goes on, and one when the lock is granted:
//
//   teller: zelb.lock: waiting for the account lock 12345 for 5 s
//   teller: zelb.lock: the account lock 12345 granted after 48 s
//
// Calling sequence, by the lock layer only, once a first try found the lock
// busy: make a LockWait, take the lock waiting, and call Granted() once the
// lock is held and counted as held, so that its line waits with the others;
// a take that fails destroys the LockWait instead. The take that finds the
// lock free at once makes none: it costs no call and no thread. The
// constructor starts the watcher thread, which Granted or the destructor
// joins before the holder goes on. The watcher's line goes to the sink at
// once, also while the process holds another lock (ReportLineAtOnce); a
// sink never waits (operator_log.h), so a standard error or system log that
// takes no line drops it, and the holder goes on at once. Where no thread
// can be had, the wait goes on without its lines.
#ifndef ZELB_PLATFORM_LOCK_WAIT_H_
#define ZELB_PLATFORM_LOCK_WAIT_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// Five seconds: far beyond a lock's normal hold, also on a share, so that
// the line tells of a fault; and far below the 42 s or more that a share's
// server takes to free a dead machine's locks, so that the operator hears
// of it while there is still something to do.
constexpr int kLongLockWaitSeconds = 5;

class LockWait {
 public:
  // Starts watching a wait for |lock|, named as the lines name it ("the
  // account lock 12345").
  explicit LockWait(std::string lock);
  ~LockWait();
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

  // The lock is held: stops the watcher, and reports how long the wait
  // took if it was told as long. The destructor stops it without a line.
  void Granted();

 private:
  void Watch();
  // Stops and joins the watcher: whether it told of the wait.
  bool Stop();
  const std::string lock_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable over_;
  bool over_now_ = false;  // under mutex_
  bool told_ = false;      // set by the watcher, read once it is joined
  std::thread watcher_;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_LOCK_WAIT_H_
