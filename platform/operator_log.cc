// The operator's log: the queue and the sink that every platform shares.
#include "platform/operator_log.h"

#include <utility>
#include <vector>

#include "platform/operator_sink.h"

namespace platform {
namespace {

struct OperatorLog {
  std::unique_ptr<OperatorSink> owned;  // the product's sink, if chosen
  OperatorSink* sink = nullptr;         // where lines go; nullptr drops them
  std::string program;
  bool holding = false;
  std::vector<std::string> queued;
};

OperatorLog& Log() {
  static OperatorLog log;
  return log;
}

void Use(std::unique_ptr<OperatorSink> owned, OperatorSink* sink, const std::string& program) {
  OperatorLog& log = Log();
  log.owned = std::move(owned);
  log.sink = sink;
  log.program = program;
  log.queued.clear();
}

void Add(std::string line) {
  OperatorLog& log = Log();
  if (!log.sink) return;
  line = log.program + ": " + line;
  if (log.holding) {
    log.queued.push_back(std::move(line));
    return;
  }
  log.sink->Write(line);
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

void HoldLines(bool hold) { Log().holding = hold; }

void Flush() {
  OperatorLog& log = Log();
  log.holding = false;
  std::vector<std::string> lines = std::move(log.queued);
  log.queued.clear();
  if (!log.sink) return;
  for (const std::string& line : lines) log.sink->Write(line);
}

}  // namespace platform
