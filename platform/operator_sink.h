// The sinks of the operator's log that each platform makes its own way,
// for platform/operator_log.cc; NewFolderLogSink also for its tests. No
// other file includes this one.
#ifndef ZELB_PLATFORM_OPERATOR_SINK_H_
#define ZELB_PLATFORM_OPERATOR_SINK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/operator_log.h"

namespace platform {

// Standard error, where it is not the same open file as standard output;
// otherwise a sink that takes every line and writes none. The choice is
// made once, here. A line that a pipe, a terminal or a socket cannot take
// at once is dropped; a regular file is written whole. A broken pipe on
// standard error never ends the program (SIGPIPE is ignored on POSIX), and
// a failed write drops the line.
std::unique_ptr<OperatorSink> NewStandardErrorSink();
// The system's log under |program|'s name: a datagram to /dev/log
// (LOG_USER, LOG_ERR, with the process id) sent without waiting, or where
// there is none the folder's log file below, on POSIX; the application
// event log on Windows.
std::unique_ptr<OperatorSink> NewSystemLogSink(const std::string& program);

// The largest size of the folder's log file before it is renamed to
// |name| + ".1" (replacing an older one).
constexpr int64_t kFolderLogMaxSize = int64_t{1} << 20;

// A log file of the working folder, |name| ("slowpay-HOST.log"), which the
// workers of every machine sharing the folder append to under no lock.
// Each line is "MM/DD/YY HH:MM:SS <program>[<pid>]: <text>", the local time
// of the environment in force, written in one write; the file is opened
// for each line (appending, never through a symlink, never waiting on a
// FIFO: a name that is no regular file takes no line), and made mode 0600.
// Once a line takes it past kFolderLogMaxSize it is renamed to |name| +
// ".1", under the folder lock if that is free at once (Lock::TryUncounted),
// its size read again under the lock, since another machine may have
// renamed it meanwhile. A line that cannot be written whole is dropped, and
// taken off again (File::AppendShared); a file that it made is removed
// again while it is empty.
std::unique_ptr<OperatorSink> NewFolderLogSink(std::string name, const std::string& program,
                                               int64_t pid);

}  // namespace platform

#endif  // ZELB_PLATFORM_OPERATOR_SINK_H_
