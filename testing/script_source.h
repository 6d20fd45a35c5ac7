// Standard input for tests and fuzz targets: bytes given in full, delivered
// at most |piece| at a time, as a pipe may deliver them.
#ifndef ZELB_TESTING_SCRIPT_SOURCE_H_
#define ZELB_TESTING_SCRIPT_SOURCE_H_

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "platform/input.h"

namespace testing_support {

class ScriptSource : public platform::InputSource {
 public:
  // Past the last byte the source is at its end, unless |past_end| is
  // given: then a read past the end calls it and delivers Enter, since the
  // end of input would end the process that reads the console.
  explicit ScriptSource(std::string bytes, size_t piece = 4096,
                        std::function<void()> past_end = nullptr)
      : bytes_(std::move(bytes)), piece_(piece), past_end_(std::move(past_end)) {}

  size_t Read(char* buffer, size_t size, bool) override {
    if (pos_ == bytes_.size() && past_end_) {
      past_end_();
      buffer[0] = '\r';
      return 1;
    }
    const size_t n = std::min({size, piece_, bytes_.size() - pos_});
    bytes_.copy(buffer, n, pos_);
    pos_ += n;
    return n;
  }

  // Every byte is there at once, so whatever is left follows at once.
  bool ArrivesWithin(int) override { return pos_ < bytes_.size(); }

 private:
  std::string bytes_;
  size_t piece_;
  std::function<void()> past_end_;
  size_t pos_ = 0;
};

}  // namespace testing_support

#endif  // ZELB_TESTING_SCRIPT_SOURCE_H_
