#include "platform/input.h"

#include <cctype>
#include <ostream>
#include <utility>

#include "text/decimal.h"

namespace platform {
namespace {

constexpr size_t kChunk = 4096;
// How long the rest of an escape sequence may take to follow its ESC: a
// terminal sends a key's bytes at once, a person types slower.
constexpr int kSequenceWaitMs = 50;
// The most bytes after ESC that a key's sequence has; longer ones are not
// taken as keys.
constexpr size_t kLongestSequenceRest = 15;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsEnter(unsigned char byte) { return byte == '\r' || byte == '\n'; }
bool IsBackspace(unsigned char byte) { return byte == 8 || byte == 127; }
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A letter, digit or "_", or a byte of a non-ASCII character: what a word
// erase takes.
bool IsWordByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || std::isalnum(byte) != 0 || byte == '_';
}

// The first byte of the last character of a non-empty |line|, which tells
// what the character is.
char LastCharacterLead(const std::string& line) {
  size_t lead = line.size() - 1;
  while (lead > 0 && IsContinuation(line[lead])) --lead;
  return line[lead];
}

// The parameter and intermediate bytes of a sequence, and its final byte.
bool IsSequenceMiddle(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool IsSequenceFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

Input::Input(std::unique_ptr<InputSource> source) : source_(std::move(source)) {}

Input::Input(std::unique_ptr<InputSource> source, const TerminalEditing& terminal)
    : source_(std::move(source)), terminal_(terminal) {}

// Reads more of the stream after what is pending. False at the end of input.
bool Input::Fill(bool for_key) {
  pending_.erase(0, pending_pos_);
  pending_pos_ = 0;
  if (terminal_ && terminal_->echo) terminal_->echo->flush();
  const size_t kept = pending_.size();
  pending_.resize(kept + kChunk);
  pending_.resize(kept + source_->Read(&pending_[kept], kChunk, for_key));
  return pending_.size() > kept;
}

bool Input::TakeByte(char* c, bool for_key) {
  for (;;) {
    if (pending_pos_ == pending_.size() && !Fill(for_key)) return false;
    *c = pending_[pending_pos_++];
    const bool drop = drop_next_lf_ && *c == '\n';
    drop_next_lf_ = false;
    if (!drop) return true;
  }
}

// Whether the byte |ahead| places after the next one to take is pending or
// comes within the wait for an escape sequence.
bool Input::Arrives(size_t ahead, bool for_key) {
  while (pending_pos_ + ahead >= pending_.size()) {
    if (!source_->ArrivesWithin(kSequenceWaitMs) || !Fill(for_key)) return false;
  }
  return true;
}

// After an ESC on a terminal: how many of the next bytes are the rest of
// its CSI ("[") or SS3 ("O") sequence, 0 if they are not one. A Linux
// console's function keys send "[[" and one letter.
size_t Input::SequenceRest(bool for_key) {
  if (!Arrives(0, for_key)) return 0;
  const char introducer = pending_[pending_pos_];
  if (introducer != '[' && introducer != 'O') return 0;
  for (size_t i = 1; i < kLongestSequenceRest; ++i) {
    if (!Arrives(i, for_key)) return 0;
    const unsigned char byte = static_cast<unsigned char>(pending_[pending_pos_ + i]);
    if (i == 1 && introducer == '[' && byte == '[') continue;
    if (IsSequenceFinal(byte)) return i + 1;
    if (!IsSequenceMiddle(byte)) return 0;
  }
  return 0;
}

// Takes the byte of one key; on a terminal an escape sequence is taken
// whole as its ESC.
bool Input::TakeKeyByte(unsigned char* byte, bool for_key) {
  char c;
  if (!TakeByte(&c, for_key)) return false;
  *byte = static_cast<unsigned char>(c);
  if (terminal_ && *byte == kEscape) pending_pos_ += SequenceRest(for_key);
  return true;
}

// Takes the next whole line from the stream as the current line, its line
// end (CR, LF or CR LF) stored as "\n", and of its bytes the first
// kMaxLine. A last line without a line end is taken as it is. False at the
// end of input.
bool Input::TakeLine() {
  if (terminal_) return EditLine();
  line_.clear();
  line_pos_ = 0;
  char c;
  while (TakeByte(&c, false)) {
    if (c == '\r' || c == '\n') {
      drop_next_lf_ = c == '\r';
      line_ += '\n';
      return true;
    }
    if (line_.size() < kMaxLine) line_ += c;
  }
  return !line_.empty();
}

// TakeLine on a terminal in key mode: the line as TerminalEditing says.
bool Input::EditLine() {
  line_.clear();
  line_pos_ = 0;
  unsigned char key;
  while (TakeKeyByte(&key, false)) {
    if (IsEnter(key)) {
      Echo("\n");
      line_ += '\n';
      return true;
    }
    if (IsBackspace(key)) {
      EraseCharacter();
    } else if (key == terminal_->end_of_input) {
      if (line_.empty()) return false;
    } else if (key == terminal_->kill) {
      while (EraseCharacter()) {
      }
    } else if (key == terminal_->word_erase) {
      EraseWord();
    } else if (key >= ' ' && key != 127 && line_.size() < kMaxLine) {
      line_ += static_cast<char>(key);
      Echo(std::string(1, static_cast<char>(key)));
    }
  }
  return !line_.empty();
}

// Erases the last character of the line being edited; false if it is empty.
bool Input::EraseCharacter() {
  if (line_.empty()) return false;
  while (line_.size() > 1 && IsContinuation(line_.back())) line_.pop_back();
  line_.pop_back();
  Echo("\b \b");
  return true;
}

void Input::EraseWord() {
  while (!line_.empty() && !IsWordByte(LastCharacterLead(line_))) EraseCharacter();
  while (!line_.empty() && IsWordByte(LastCharacterLead(line_))) EraseCharacter();
}

void Input::Echo(const std::string& text) {
  if (terminal_->echo) *terminal_->echo << text;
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
  if (!text::ScanDecimal(line_, &line_pos_, text::Overflow::kFail, value)) {
    line_pos_ = line_.size();  // the unreadable reply's line is dropped
    return Result::kUnreadable;
  }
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
  unsigned char byte;
  if (!TakeKeyByte(&byte, true)) return Result::kEnd;
  if (IsEnter(byte)) {
    drop_next_lf_ = byte == '\r' && !terminal_;
    *key = kEnter;
  } else if (IsBackspace(byte)) {
    *key = kBackspace;
  } else {
    *key = byte;
  }
  return Result::kOk;
}

}  // namespace platform
