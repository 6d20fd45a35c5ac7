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
//      otherwise it is written at once. The lines that must reach the
//      operator while the process holds its locks are written at once
//      anyway (ReportLineAtOnce): that of a long wait for a lock
//      (platform/lock_wait.h), from the thread that watches the wait, and
//      that of an owed event written again, before its write, which a kill
//      after the write must not take along; the log may be used from any
//      thread.
//   3. The lock layer calls Flush once the last lock is released, which
//      writes the queued lines.
//
// No line ever waits: a sink writes a line only if it can be taken at once
// (a pipe or a terminal that has room, a system log that takes it, a disk
// file), and otherwise drops it. The log counts the lines dropped, and the
// next line written is preceded by one that says how many:
//
//   teller: (3 lines dropped)
//
// So a standard error or a system log that nobody reads, that is full or
// that is closed costs those lines and nothing else: no lock is held and no
// customer waits for it, and a closed standard error never ends the program
// (EPIPE and SIGPIPE are ignored).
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

// Where the lines go. The sink gets each line without its line end, and
// says whether it took it: false for a line it dropped because it could
// not be written at once, which the log counts. A sink that writes nothing
// by design (a standard error that is the customer's screen) takes every
// line. Write never waits for a reader.
class OperatorSink {
 public:
  virtual ~OperatorSink() = default;
  virtual bool Write(std::string_view line) = 0;
};

// The front ends' sink: standard error, only where it is not the same open
// file as standard output (POSIX: another device or inode than descriptor
// 1, both open; Windows: a disk file other than standard output's), so
// that a terminal, or "2>&1 | tee", shows the customer nothing new.
// |program| is the name that begins each line ("teller"). On POSIX a
// regular file is written as it is; a pipe, a terminal or another device
// through a descriptor of the sink's own, opened anew on it without
// blocking (the inherited descriptor, which the shell shares, is left as
// it is), and a socket with a send that does not wait. Windows writes only
// a disk file.
void UseStandardErrorSink(const std::string& program);
// The worker's sink: the system log under |program|'s name (POSIX: a
// datagram to /dev/log, sent without waiting; on Windows the application
// event log). On POSIX, where there is no system log (nothing at /dev/log,
// or it refuses the line), the line goes to the file
// "<program>-HOST.log" of the working folder instead (NewFolderLogSink in
// operator_sink.h).
void UseSystemLogSink(const std::string& program);
// A sink of the caller's, for tests; nullptr drops the lines again. The
// caller keeps |sink| alive while it is in use.
void UseSinkForTesting(OperatorSink* sink, const std::string& program);

// Reports |status| unless it is OK or only missing: "<program>: <status>".
void Report(const Status& status);
// Reports one line of the program's own: "<program>: <text>".
void ReportLine(std::string_view text);
// The same, written at once also while lines are held: for the watcher of
// a long wait for a lock, and an owed event written again (above) only.
void ReportLineAtOnce(std::string_view text);

// One of the platform's own complaints (a print program that cannot be
// started, a fault of the program's use of its locks), which goes to
// standard error also where that is the customer's screen, after what
// standard output holds. On POSIX it is written as far as standard error
// takes it at once, in the ways of the standard error sink, and otherwise
// dropped; a closed standard error takes nothing. Windows writes it to
// standard error as it is.
void Complain(std::string_view line);

// Called by the lock layer: whether lines wait, and writing them once the
// last lock of the process is released.
void HoldLines(bool hold);
void Flush();

}  // namespace platform

#endif  // ZELB_PLATFORM_OPERATOR_LOG_H_
