// The operator's lines that a test's code reports, kept in order while the
// object lives, under the program name "test".
#ifndef ZELB_TESTING_OPERATOR_LINES_H_
#define ZELB_TESTING_OPERATOR_LINES_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/operator_log.h"

namespace testing_support {

class OperatorLines : public platform::OperatorSink {
 public:
  OperatorLines() { platform::UseSinkForTesting(this, "test"); }
  ~OperatorLines() override { platform::UseSinkForTesting(nullptr, ""); }
  OperatorLines(const OperatorLines&) = delete;
  OperatorLines& operator=(const OperatorLines&) = delete;

  bool Write(std::string_view line) override {
    lines_.emplace_back(line);
    return true;
  }
  // The lines so far, each without its "test: " prefix; cleared with it.
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    for (const std::string& line : lines_) lines.push_back(line.substr(line.find(": ") + 2));
    lines_.clear();
    return lines;
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace testing_support

#endif  // ZELB_TESTING_OPERATOR_LINES_H_
