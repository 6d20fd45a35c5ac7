// The operator's log: the queue and the sink that every platform shares.
#include "platform/operator_log.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/operator_sink.h"

namespace platform {
namespace {

// Everything under |mutex|, since a watcher of a lock's wait writes from a
// thread of its own (platform/lock_wait.h). The mutex is recursive, since
// a sink's own file calls may report a failure from inside a write
// (|writing|): that line is dropped and counted rather than written into
// the middle of another.
struct OperatorLog {
  std::recursive_mutex mutex;
  std::unique_ptr<OperatorSink> owned;  // the product's sink, if chosen
  OperatorSink* sink = nullptr;         // where lines go; nullptr drops them
  std::string program;
  bool holding = false;
  bool writing = false;  // a sink's Write is under way
  std::vector<std::string> queued;
  uint64_t dropped = 0;  // since the last line written
};

OperatorLog& Log() {
  static OperatorLog log;
  return log;
}

void Use(std::unique_ptr<OperatorSink> owned, OperatorSink* sink, const std::string& program) {
  OperatorLog& log = Log();
  const std::lock_guard<std::recursive_mutex> hold(log.mutex);
  log.owned = std::move(owned);
  log.sink = sink;
  log.program = program;
  log.queued.clear();
  log.dropped = 0;
}

// "(3 lines dropped)".
std::string DroppedLine(const OperatorLog& log) {
  return log.program + ": (" + std::to_string(log.dropped) +
         (log.dropped == 1 ? " line" : " lines") + " dropped)";
}

// Writes |line| to the sink, after the count of the lines dropped before
// it, if any; a line the sink does not take is counted. Under the mutex.
void WriteLine(OperatorLog& log, const std::string& line) {
  if (log.writing) {
    ++log.dropped;
    return;
  }
  log.writing = true;
  if (log.dropped > 0 && log.sink->Write(DroppedLine(log))) log.dropped = 0;
  if (log.dropped > 0 || !log.sink->Write(line)) ++log.dropped;
  log.writing = false;
}

// Writes |line|, or queues it while lines are held unless |at_once|.
void Add(std::string line, bool at_once = false) {
  OperatorLog& log = Log();
  const std::lock_guard<std::recursive_mutex> hold(log.mutex);
  if (!log.sink) return;
  line = log.program + ": " + line;
  if (log.holding && !at_once) {
    log.queued.push_back(std::move(line));
    return;
  }
  WriteLine(log, line);
}

}  // namespace

void UseStandardErrorSink(const std::string& program) {
  std::unique_ptr<OperatorSink> sink = NewStandardErrorSink();
  OperatorSink* used = sink.get();
  Use(std::move(sink), used, program);
}

void UseSystemLogSink(const std::string& program) {
  std::unique_ptr<OperatorSink> sink = NewSystemLogSink(program);
  OperatorSink* used = sink.get();
  Use(std::move(sink), used, program);
}

void UseSinkForTesting(OperatorSink* sink, const std::string& program) {
  Use(nullptr, sink, program);
}

void Report(const Status& status) {
  if (status.ok() || status.missing()) return;
  Add(status.ToString());
}

void ReportLine(std::string_view text) { Add(std::string(text)); }

void ReportLineAtOnce(std::string_view text) { Add(std::string(text), true); }

void HoldLines(bool hold) {
  OperatorLog& log = Log();
  const std::lock_guard<std::recursive_mutex> guard(log.mutex);
  log.holding = hold;
}

void Flush() {
  OperatorLog& log = Log();
  const std::lock_guard<std::recursive_mutex> hold(log.mutex);
  log.holding = false;
  std::vector<std::string> lines = std::move(log.queued);
  log.queued.clear();
  if (!log.sink) return;
  for (const std::string& line : lines) WriteLine(log, line);
}

}  // namespace platform
