// The sinks of the operator's log that each platform makes its own way,
// for platform/operator_log.cc. No other file includes this one.
#ifndef ZELB_PLATFORM_OPERATOR_SINK_H_
#define ZELB_PLATFORM_OPERATOR_SINK_H_

#include <memory>
#include <string>

#include "platform/operator_log.h"

namespace platform {

// Standard error, where it is not the same open file as standard output;
// otherwise a sink that drops every line. The choice is made once, here.
// A broken pipe on standard error never ends the program (SIGPIPE is
// ignored on POSIX), and a failed write is ignored.
std::unique_ptr<OperatorSink> NewStandardErrorSink();
// The system's log under |program|'s name: syslog (LOG_USER, LOG_ERR, with
// the process id) on POSIX, the application event log on Windows.
std::unique_ptr<OperatorSink> NewSystemLogSink(const std::string& program);

}  // namespace platform

#endif  // ZELB_PLATFORM_OPERATOR_SINK_H_
