#include "platform/input.h"

#include <cctype>
#include <limits>
#include <utility>

namespace platform {
namespace {

constexpr size_t kChunk = 4096;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

Input::Input(std::unique_ptr<InputSource> source, bool terminal)
    : source_(std::move(source)), terminal_(terminal) {}

bool Input::TakeByte(char* c, bool for_key) {
  for (;;) {
    if (pending_pos_ == pending_.size()) {
      pending_.resize(kChunk);
      pending_.resize(source_->Read(&pending_[0], kChunk, for_key));
      pending_pos_ = 0;
      if (pending_.empty()) return false;
    }
    *c = pending_[pending_pos_++];
    const bool drop = drop_next_lf_ && *c == '\n';
    drop_next_lf_ = false;
    if (!drop) return true;
  }
}

// Takes the next whole line from the stream as the current line, its line
// end (CR, LF or CR LF) stored as "\n". A last line without a line end is
// taken as it is. False at the end of input.
bool Input::TakeLine() {
  line_.clear();
  line_pos_ = 0;
  char c;
  while (TakeByte(&c, false)) {
    if (c == '\r' || c == '\n') {
      drop_next_lf_ = c == '\r' && !terminal_;
      line_ += '\n';
      return true;
    }
    line_ += c;
  }
  return !line_.empty();
}

bool Input::SkipWhiteSpace() {
  for (;;) {
    while (line_pos_ < line_.size() && IsSpace(line_[line_pos_])) ++line_pos_;
    if (line_pos_ < line_.size()) return true;
    if (!TakeLine()) return false;
  }
}

Input::Result Input::ReadWord(std::string* word) {
  if (!SkipWhiteSpace()) return Result::kEnd;
  const size_t start = line_pos_;
  while (line_pos_ < line_.size() && !IsSpace(line_[line_pos_])) ++line_pos_;
  word->assign(line_, start, line_pos_ - start);
  return Result::kOk;
}

Input::Result Input::ReadNumber(int32_t* value) {
  if (!SkipWhiteSpace()) return Result::kEnd;
  bool negative = false;
  if (line_[line_pos_] == '+' || line_[line_pos_] == '-') negative = line_[line_pos_++] == '-';
  const size_t digits = line_pos_;
  // Stops growing once past the magnitude of the 32-bit minimum, so that
  // any longer number stays out of range.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; line_pos_ < line_.size() && IsDigit(line_[line_pos_]); ++line_pos_) {
    if (magnitude <= kLimit) {
      magnitude = magnitude * 10 + (line_[line_pos_] - '0');
    }
  }
  const int64_t signed_value = negative ? -magnitude : magnitude;
  const bool fits = signed_value >= std::numeric_limits<int32_t>::min() &&
         signed_value <= std::numeric_limits<int32_t>::max();
  if (line_pos_ == digits || !fits) {
    line_pos_ = line_.size();  // the unreadable reply's line is dropped
    return Result::kUnreadable;
  }
  *value = static_cast<int32_t>(signed_value);
  return Result::kOk;
}

Input::Result Input::ReadChar(char* c) {
  if (!SkipWhiteSpace()) return Result::kEnd;
  *c = line_[line_pos_++];
  return Result::kOk;
}

Input::Result Input::ReadLine(std::string* line) {
  if (line_pos_ == line_.size() && !TakeLine()) return Result::kEnd;
  size_t end = line_.size();
  if (end > line_pos_ && line_[end - 1] == '\n') --end;
  line->assign(line_, line_pos_, end - line_pos_);
  line_pos_ = line_.size();
  return Result::kOk;
}

Input::Result Input::ReadKey(int* key) {
  char c;
  if (!TakeByte(&c, true)) return Result::kEnd;
  const unsigned char byte = static_cast<unsigned char>(c);
  if (byte == '\r' || byte == '\n') {
    drop_next_lf_ = byte == '\r' && !terminal_;
    *key = kEnter;
  } else if (byte == 8 || byte == 127) {
    *key = kBackspace;
  } else {
    *key = byte;
  }
  return Result::kOk;
}

}  // namespace platform
