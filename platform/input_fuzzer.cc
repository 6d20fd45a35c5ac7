// Fuzz target: line reads and key reads interleaved over any bytes.
//
// The input gives a script of reads, whether the stream is a terminal (and
// then its kill-line, word-erase and end-of-file keys), the size of the
// pieces the source hands over, and the stream itself. Each read is
// compared with a model that works on the stream with its line ends made
// plain first (CR LF, unless on a terminal, and a lone CR both become LF):
// a key read takes the next key of it, a line read works on whole lines of
// it. So every byte is taken once, by exactly one read, in order.
//
// On a terminal a key is a byte, or an ESC with the whole CSI or SS3
// sequence after it, and a line is what the keys up to Enter leave when
// they are edited as characters (a byte that is not a UTF-8 continuation
// byte, with the continuation bytes after it); the echo of the edits must
// be what the model echoes.
//
// A line keeps its first platform::Input::kMaxLine bytes; on a terminal
// the keys past them are not echoed.
//
// After the script the stream is drained with line reads, each taking at
// least one byte; then every kind of read reports the end.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input.h"
#include "testing/script_source.h"

namespace {

using Result = platform::Input::Result;

void Require(bool condition) {
  if (!condition) std::abort();
}

const char kSpace[] = " \t\n\v\f\r";

// The bytes that may stand between a sequence's introducer and its final
// byte.
std::string SequenceMiddle() {
  std::string middle;
  for (char c = 0x20; c <= 0x3F; ++c) middle += c;
  return middle;
}

class Model {
 public:
  Model(const std::string& bytes, const std::optional<platform::TerminalEditing>& terminal)
      : terminal_(terminal) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && !terminal && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      stream_ += bytes[i] == '\r' ? '\n' : bytes[i];
    }
  }

  Result ReadKey(int* key) {
    if (pos_ == stream_.size()) return Result::kEnd;
    const unsigned char byte = NextKey();
    *key = byte == '\n' ? platform::kEnter : byte == 127 ? platform::kBackspace : byte;
    return Result::kOk;
  }

  Result ReadLine(std::string* line) {
    if (rest_.empty() && !NextLine()) return Result::kEnd;
    *line = rest_.substr(0, rest_.find('\n'));
    rest_.clear();
    return Result::kOk;
  }

  Result ReadWord(std::string* word) {
    if (!SkipSpace()) return Result::kEnd;
    const size_t end = rest_.find_first_of(kSpace);
    *word = rest_.substr(0, end);
    rest_.erase(0, end);
    return Result::kOk;
  }

  Result ReadChar(char* c) {
    if (!SkipSpace()) return Result::kEnd;
    *c = rest_[0];
    rest_.erase(0, 1);
    return Result::kOk;
  }

  // Decimal text of at most ten significant digits, checked against the
  // 32-bit range as a whole number.
  Result ReadNumber(int32_t* value) {
    if (!SkipSpace()) return Result::kEnd;
    const size_t sign = rest_[0] == '+' || rest_[0] == '-' ? 1 : 0;
    const size_t end = std::min(rest_.find_first_not_of("0123456789", sign), rest_.size());
    std::string digits = rest_.substr(sign, end - sign);
    const bool negative = sign == 1 && rest_[0] == '-';
    if (digits.empty()) return Unreadable();
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > 10) return Unreadable();
    const int64_t number = (negative ? -1 : 1) * std::stoll(digits);
    if (number < INT32_MIN || number > INT32_MAX) return Unreadable();
    *value = static_cast<int32_t>(number);
    rest_.erase(0, end);
    return Result::kOk;
  }

  size_t size() const { return stream_.size(); }
  bool Drained() const { return pos_ == stream_.size() && rest_.empty(); }
  const std::string& echo() const { return echo_; }

 private:
  // Takes the next key: its byte, ESC for a whole escape sequence.
  unsigned char NextKey() {
    const unsigned char byte = static_cast<unsigned char>(stream_[pos_++]);
    if (terminal_ && byte == 27) pos_ += SequenceAfter(pos_);
    return byte;
  }

  // The length of the sequence after an ESC: "[" or "O" (after "[" maybe
  // "[" once more), middle bytes, a final byte, fifteen bytes at most.
  size_t SequenceAfter(size_t start) const {
    const std::string rest = stream_.substr(start, 15);
    if (rest.empty() || (rest[0] != '[' && rest[0] != 'O')) return 0;
    const size_t middle = rest.compare(0, 2, "[[") == 0 ? 2 : 1;
    const size_t final_byte = rest.find_first_not_of(SequenceMiddle(), middle);
    if (final_byte == std::string::npos || rest[final_byte] < 0x40 || rest[final_byte] > 0x7E) {
      return 0;
    }
    return final_byte + 1;
  }

  bool NextLine() {
    if (terminal_) return NextEditedLine();
    if (pos_ == stream_.size()) return false;
    // A line keeps its first kMaxLine bytes, and its line end.
    const size_t line_end = stream_.find('\n', pos_);
    const size_t end = line_end == std::string::npos ? stream_.size() : line_end;
    rest_ = stream_.substr(pos_, std::min(end - pos_, platform::Input::kMaxLine));
    if (line_end != std::string::npos) rest_ += '\n';
    pos_ = line_end == std::string::npos ? stream_.size() : line_end + 1;
    return true;
  }

  bool SkipSpace() {
    for (;;) {
      rest_.erase(0, rest_.find_first_not_of(kSpace));
      if (!rest_.empty()) return true;
      if (!NextLine()) return false;
    }
  }

  // The next line on a terminal, edited as a list of characters.
  bool NextEditedLine() {
    std::vector<std::string> characters;
    while (pos_ < stream_.size()) {
      const unsigned char key = NextKey();
      if (key == '\n') {
        echo_ += "\n";
        rest_ = Joined(characters) + "\n";
        return true;
      }
      if (key == 8 || key == 127) {
        Erase(characters);
      } else if (key == terminal_->end_of_input) {
        if (characters.empty()) return false;
      } else if (key == terminal_->kill) {
        while (Erase(characters)) {
        }
      } else if (key == terminal_->word_erase) {
        while (!characters.empty() && !InWord(characters.back())) Erase(characters);
        while (!characters.empty() && InWord(characters.back())) Erase(characters);
      } else if (key >= 0x20 && key != 127 &&
                 Joined(characters).size() < platform::Input::kMaxLine) {
        Add(characters, static_cast<char>(key));
      }
    }
    rest_ = Joined(characters);
    return !rest_.empty();
  }

  void Add(std::vector<std::string>& characters, char byte) {
    echo_ += byte;
    const bool continuation = (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
    if (continuation && !characters.empty()) {
      characters.back() += byte;
    } else {
      characters.emplace_back(1, byte);
    }
  }

  bool Erase(std::vector<std::string>& characters) {
    if (characters.empty()) return false;
    characters.pop_back();
    echo_ += "\b \b";
    return true;
  }

  static bool InWord(const std::string& character) {
    const unsigned char lead = static_cast<unsigned char>(character[0]);
    return lead >= 0x80 || std::isalnum(lead) != 0 || lead == '_';
  }

  static std::string Joined(const std::vector<std::string>& characters) {
    std::string joined;
    for (const std::string& character : characters) joined += character;
    return joined;
  }

  Result Unreadable() {
    rest_.clear();
    return Result::kUnreadable;
  }

  std::optional<platform::TerminalEditing> terminal_;
  std::string stream_;  // the bytes with plain line ends; BS stays BS
  size_t pos_ = 0;      // the first byte no read has taken
  std::string rest_;    // what is left of the current line, its LF included
  std::string echo_;    // what the line reads echoed
};

// Runs read |op| on both and requires the same outcome; false at the end.
bool Step(int op, platform::Input& input, Model& model) {
  Result got;
  Result want;
  switch (op) {
    case 0: {
      std::string a, b;
      got = input.ReadWord(&a);
      want = model.ReadWord(&b);
      Require(got != Result::kOk || a == b);
      break;
    }
    case 1: {
      int32_t a = 0, b = 0;
      got = input.ReadNumber(&a);
      want = model.ReadNumber(&b);
      Require(got != Result::kOk || a == b);
      break;
    }
    case 2: {
      char a = 0, b = 0;
      got = input.ReadChar(&a);
      want = model.ReadChar(&b);
      Require(got != Result::kOk || a == b);
      break;
    }
    case 3: {
      std::string a, b;
      got = input.ReadLine(&a);
      want = model.ReadLine(&b);
      Require(got != Result::kOk || a == b);
      break;
    }
    default: {
      int a = 0, b = 0;
      got = input.ReadKey(&a);
      want = model.ReadKey(&b);
      Require(got != Result::kOk || a == b);
      break;
    }
  }
  Require(got == want);
  return got != Result::kEnd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool terminal = provider.ConsumeBool();
  const size_t piece = provider.ConsumeIntegralInRange<size_t>(1, 16);
  const std::vector<uint8_t> script =
      provider.ConsumeBytes<uint8_t>(provider.ConsumeIntegralInRange<size_t>(0, 48));
  std::ostringstream echo;
  std::optional<platform::TerminalEditing> editing;
  if (terminal) {
    editing = platform::TerminalEditing{provider.ConsumeIntegralInRange<int>(-1, 255),
                                        provider.ConsumeIntegralInRange<int>(-1, 255),
                                        provider.ConsumeIntegralInRange<int>(-1, 255), &echo};
  }
  const std::string bytes = provider.ConsumeRemainingBytesAsString();

  auto source = std::make_unique<testing_support::ScriptSource>(bytes, piece);
  platform::Input input =
      editing ? platform::Input(std::move(source), *editing) : platform::Input(std::move(source));
  Model model(bytes, editing);
  for (const uint8_t op : script) {
    Step(op % 6, input, model);
    Require(echo.str() == model.echo());
  }
  size_t reads = 0;
  while (!model.Drained()) {
    Step(3, input, model);
    Require(++reads <= model.size() + 1);
  }
  Require(echo.str() == model.echo());
  for (int op = 0; op < 5; ++op) Require(!Step(op, input, model));
  return 0;
}
