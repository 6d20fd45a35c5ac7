// The operator's log: one line for every outcome that a file failure other
// than a missing name decided, and for every recovery that a program made
// on its own (an event written late, a credit finished, a file set aside,
// an account blocked). The customer's screen never shows these lines.
//
//   teller: 12345.zb: replace: No space left on device
//
// Calling sequence:
//   1. At its start a program chooses its sink (UseStandardErrorSink for the
//      front ends, UseSystemLogSink for the worker); until then, and in a
//      program that chooses none, lines are dropped.
//   2. Any code reports with Report(status) or ReportLine(text). While the
//      process holds a lock of the working folder the line is queued;
//      otherwise it is written at once. The one line that must reach the
//      operator while the process waits, of a long wait for a lock
//      (platform/lock_wait.h), is written at once anyway, from the thread
//      that watches the wait (ReportLineAtOnce); the log may be used from
//      any thread.
//   3. The lock layer calls Flush once the last lock is released, which
//      writes the queued lines. A sink that fails or blocks never holds a
//      lock, and a closed standard error never ends the program (EPIPE and
//      SIGPIPE are ignored).
//
// A line carries names, operations and the system's texts only: never a
// file's content or a password.
#ifndef ZELB_PLATFORM_OPERATOR_LOG_H_
#define ZELB_PLATFORM_OPERATOR_LOG_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// Where the lines go. The sink gets each line without its line end.
class OperatorSink {
 public:
  virtual ~OperatorSink() = default;
  virtual void Write(std::string_view line) = 0;
};

// The front ends' sink: standard error, only where it is not the same open
// file as standard output (POSIX: another device or inode than descriptor
// 1; Windows: a disk file other than standard output's), so that a
// terminal, or "2>&1 | tee", shows the customer nothing new. |program| is
// the name that begins each line ("teller").
void UseStandardErrorSink(const std::string& program);
// The worker's sink: the system log under |program|'s name (syslog on
// POSIX; on Windows the application event log).
void UseSystemLogSink(const std::string& program);
// A sink of the caller's, for tests; nullptr drops the lines again. The
// caller keeps |sink| alive while it is in use.
void UseSinkForTesting(OperatorSink* sink, const std::string& program);

// Reports |status| unless it is OK or only missing: "<program>: <status>".
void Report(const Status& status);
// Reports one line of the program's own: "<program>: <text>".
void ReportLine(std::string_view text);
// The same, written at once also while lines are held: for the watcher of
// a long wait for a lock only.
void ReportLineAtOnce(std::string_view text);

// Called by the lock layer: whether lines wait, and writing them once the
// last lock of the process is released.
void HoldLines(bool hold);
void Flush();

}  // namespace platform

#endif  // ZELB_PLATFORM_OPERATOR_LOG_H_
