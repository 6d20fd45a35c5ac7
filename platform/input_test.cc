#include "platform/input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/script_source.h"

namespace platform {
namespace {

// Runs |script| of reads ('w' word, 'n' number, 'c' char, 'l' line, 'k' key)
// on |input| and describes what each read gave.
std::string Trace(Input& input, const std::string& script) {
  std::string trace;
  for (char read : script) {
    std::string text;
    int32_t number = 0;
    char c = 0;
    int key = 0;
    Input::Result result = Input::Result::kOk;
    switch (read) {
      case 'w': result = input.ReadWord(&text); break;
      case 'n':
        result = input.ReadNumber(&number);
        text = std::to_string(number);
        break;
      case 'c':
        result = input.ReadChar(&c);
        text = std::string(1, c);
        break;
      case 'l':
        result = input.ReadLine(&text);
        text = "<" + text + ">";
        break;
      case 'k':
        result = input.ReadKey(&key);
        text = std::to_string(key);
        break;
    }
    if (result == Input::Result::kEnd) text = "END";
    if (result == Input::Result::kUnreadable) text = "BAD";
    trace += (trace.empty() ? "" : " ") + text;
  }
  return trace;
}

std::string Trace(const std::string& bytes, const std::string& script, size_t chunk = 4096) {
  Input input(std::make_unique<testing_support::ScriptSource>(bytes, chunk));
  return Trace(input, script);
}

struct Case {
  const char* bytes;
  const char* script;
  const char* expected;
};

TEST(InputTest, LineAndKeyReadsShareOneStream) {
  const Case cases[] = {
      // A key read never sees the rest of a line that a line read took.
      {"3\n12\r9\n", "nkkkn", "3 49 50 13 9"},
      {"1\n9 7\n", "wnn", "1 9 7"},
      // Enter as CR, LF and CR LF: one key each.
      {"1\r2\n3\r\n4\r\n", "kkkkkkkk", "49 13 50 13 51 13 52 13"},
      // Backspace as BS and DEL; other bytes as they are.
      {"\b\x7f"
       "a\x1b",
       "kkkk", "8 8 97 27"},
      // The line end after a keypad entry in CR LF form is not an empty line.
      {"12\r\nhello\n", "kkkl", "49 50 13 <hello>"},
      // Answer characters skip white space; the rest of the line stays.
      {"  yes\nnext\n", "cll", "y <es> <next>"},
      // A number read leaves the rest of its line for the next read.
      {"01 x\n", "nw", "1 x"},
      {"+7\n-3\n", "nn", "7 -3"},
      // Unreadable numbers drop their line.
      {"abc 5\n6\n", "nn", "BAD 6"},
      {"99999999999 5\n6\n", "nn", "BAD 6"},
      {"-2147483648 2147483648\n", "nn", "-2147483648 BAD"},
      {"-21474836480\n-2147483648999\n", "nn", "BAD BAD"},
      {"-\n4\n", "nn", "BAD 4"},
      // The end of input.
      {"", "n", "END"},
      {"   \n\n", "w", "END"},
      {"7", "nn", "7 END"},
      {"12", "kkk", "49 50 END"},
      {"a\n", "ll", "<a> END"},
      {"last", "l", "<last>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trace(c.bytes, c.script), c.expected) << "input: " << c.bytes;
    EXPECT_EQ(Trace(c.bytes, c.script, 1), c.expected) << "byte by byte: " << c.bytes;
  }
}

TEST(InputTest, NulAndHighBytesAreKeys) {
  EXPECT_EQ(Trace(std::string("\0\xff\r", 3), "kkk"), "0 255 13");
}

TEST(InputTest, TerminalDoesNotMergeCrLf) {
  Input input(std::make_unique<testing_support::ScriptSource>("\r\n", 4096), TerminalEditing{});
  int first = 0;
  int second = 0;
  ASSERT_EQ(input.ReadKey(&first), Input::Result::kOk);
  ASSERT_EQ(input.ReadKey(&second), Input::Result::kOk);
  EXPECT_EQ(first, kEnter);
  EXPECT_EQ(second, kEnter);
}

// A terminal's keys in bursts: the bytes of one burst come at once, the
// next burst only after the wait for an escape sequence.
class BurstSource : public InputSource {
 public:
  explicit BurstSource(std::vector<std::string> bursts) : bursts_(std::move(bursts)) {}

  size_t Read(char* buffer, size_t size, bool) override {
    if (next_ == bursts_.size()) return 0;
    const std::string& burst = bursts_[next_++];
    return burst.copy(buffer, size);
  }
  bool ArrivesWithin(int) override { return false; }

 private:
  std::vector<std::string> bursts_;
  size_t next_ = 0;
};

// Runs |script| over |bytes| on a terminal with the usual editing keys
// (Ctrl-U kills the line, Ctrl-W erases a word, Ctrl-D ends the input):
// what the reads gave and what they echoed.
std::pair<std::string, std::string> TerminalTrace(std::unique_ptr<InputSource> source,
                                                  const std::string& script) {
  std::ostringstream echo;
  Input input(std::move(source), TerminalEditing{0x15, 0x17, 0x04, &echo});
  const std::string trace = Trace(input, script);
  return {trace, echo.str()};
}

std::pair<std::string, std::string> TerminalTrace(const std::string& bytes,
                                                  const std::string& script, size_t chunk) {
  return TerminalTrace(std::make_unique<testing_support::ScriptSource>(bytes, chunk), script);
}

struct TerminalCase {
  const char* bytes;
  const char* script;
  const char* expected;
  const char* echo;
};

TEST(InputTest, EscapeSequenceIsOneKeyOnATerminal) {
  // Fifteen bytes after ESC at most.
  const std::string longest = "\x1b[" + std::string(13, '1') + "~";
  const std::string too_long = "\x1b[" + std::string(14, '1') + "~";
  const TerminalCase cases[] = {
      // F5, an arrow (CSI and SS3), a Linux console's F1, a modified key.
      {"\x1b[15~5\r", "kkk", "27 53 13", ""},
      {"\x1b[A\x1bOB", "kkk", "27 27 END", ""},
      {"\x1b[[A7", "kk", "27 55", ""},
      {"\x1b[1;5C", "kk", "27 END", ""},
      // ESC before anything else is one key, and so are the bytes after it.
      {"\x1b"
       "a",
       "kk", "27 97", ""},
      {"\x1b\x1b[B", "kkk", "27 27 END", ""},
      {"\x1b[\r", "kkk", "27 91 13", ""},
      {"\x1bO", "kkk", "27 79 END", ""},
      // A sequence longer than any key's is no key.
      {longest.c_str(), "kk", "27 END", ""},
      {too_long.c_str(), "kkk", "27 91 49", ""},
      // A line read drops them.
      {"a\x1b[Db\x1bOP\x1b\r", "l", "<ab>", "ab\n"},
  };
  for (const TerminalCase& c : cases) {
    for (size_t chunk : {4096, 1}) {
      const auto [trace, echo] = TerminalTrace(c.bytes, c.script, chunk);
      EXPECT_EQ(trace, c.expected) << "input: " << c.bytes << ", pieces of " << chunk;
      EXPECT_EQ(echo, c.echo) << "input: " << c.bytes;
    }
  }
}

TEST(InputTest, EscapeThenAPauseIsTwoKeys) {
  EXPECT_EQ(
      TerminalTrace(std::make_unique<BurstSource>(std::vector<std::string>{"\x1b", "[A"}), "kkk")
          .first,
      "27 91 65");
  EXPECT_EQ(
      TerminalTrace(std::make_unique<BurstSource>(std::vector<std::string>{"\x1b[", "A"}), "kkk")
          .first,
      "27 91 65");
}

TEST(InputTest, TerminalLineReadsEditAndEcho) {
  const TerminalCase cases[] = {
      {"ab\x7f"
       "c\r",
       "l", "<ac>", "ab\b \bc\n"},
      {"\x08x\bz\n", "l", "<z>", "x\b \bz\n"},
      // Backspace takes a whole UTF-8 character; a stray continuation byte
      // goes with the character before it.
      {"h\xc3\xa9\x7f!\r", "l", "<h!>", "h\xc3\xa9\b \b!\n"},
      {"a\x80\x7f"
       "b\r",
       "l", "<b>", "a\x80\b \bb\n"},
      // Kill and word erase.
      {"one two\x15x\r", "l", "<x>", "one two\b \b\b \b\b \b\b \b\b \b\b \b\b \bx\n"},
      {"one two  \x17\r", "l", "<one >", "one two  \b \b\b \b\b \b\b \b\b \b\n"},
      {"foo-b\xc3\xa4r\x17\r", "l", "<foo->", "foo-b\xc3\xa4r\b \b\b \b\b \b\n"},
      // Other control bytes are dropped, tab included.
      {"a\tb\x01\x07"
       "c\r",
       "l", "<abc>", "abc\n"},
      // The end-of-file key ends the input only at the start of a line.
      {"\x04"
       "5\r",
       "nn", "END 5", "5\n"},
      {"a\x04"
       "b\r",
       "l", "<ab>", "ab\n"},
      {"ab\x15\x04", "l", "END", "ab\b \b\b \b"},
      // A key read takes the bytes after the line, as it does elsewhere.
      {"3\r\x04\r\n", "nkkkn", "3 4 13 13 END", "3\n"},
      // The end of the stream ends an unfinished line.
      {"ab", "ll", "<ab> END", "ab"},
      {"ab\x7f\x7f", "l", "END", "ab\b \b\b \b"},
  };
  for (const TerminalCase& c : cases) {
    for (size_t chunk : {4096, 1}) {
      const auto [trace, echo] = TerminalTrace(c.bytes, c.script, chunk);
      EXPECT_EQ(trace, c.expected) << "input: " << c.bytes << ", pieces of " << chunk;
      EXPECT_EQ(echo, c.echo) << "input: " << c.bytes << ", pieces of " << chunk;
    }
  }
}

// A line longer than a line read keeps is cut, on a pipe and on a terminal
// (where what is dropped is not echoed), and the next read takes the next
// line, not the rest of the long one.
TEST(InputTest, LongLineIsCutAndTheNextLineStaysWhole) {
  const std::string kept(Input::kMaxLine, 'a');
  const std::string bytes = kept + std::string(3 * Input::kMaxLine, 'b') + "\r7\r";
  EXPECT_EQ(Trace(bytes, "ln"), "<" + kept + "> 7");
  const auto [trace, echo] = TerminalTrace(bytes, "ln", 4096);
  EXPECT_EQ(trace, "<" + kept + "> 7");
  EXPECT_EQ(echo, kept + "\n7\n");
  // Erasing makes room again.
  EXPECT_EQ(TerminalTrace(kept + "\x7f" + "bc\r", "l", 4096).first, "<" + kept.substr(1) + "b>");
}

}  // namespace
}  // namespace platform
