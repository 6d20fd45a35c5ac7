#include "platform/input.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/script_source.h"

namespace platform {
namespace {

// Runs |script| of reads ('w' word, 'n' number, 'c' char, 'l' line, 'k' key)
// over |bytes| and describes what each read gave.
std::string Trace(const std::string& bytes, const std::string& script, size_t chunk = 4096) {
  Input input(std::make_unique<testing_support::ScriptSource>(bytes, chunk), false);
  std::string trace;
  for (char read : script) {
    std::string text;
    int32_t number = 0;
    char c = 0;
    int key = 0;
    Input::Result result = Input::Result::kOk;
    switch (read) {
      case 'w': result = input.ReadWord(&text); break;
      case 'n': result = input.ReadNumber(&number); text = std::to_string(number); break;
      case 'c': result = input.ReadChar(&c); text = std::string(1, c); break;
      case 'l': result = input.ReadLine(&text); text = "<" + text + ">"; break;
      case 'k': result = input.ReadKey(&key); text = std::to_string(key); break;
    }
    if (result == Input::Result::kEnd) text = "END";
    if (result == Input::Result::kUnreadable) text = "BAD";
    trace += (trace.empty() ? "" : " ") + text;
  }
  return trace;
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
      {"\b\x7f" "a\x1b", "kkkk", "8 8 97 27"},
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
  Input input(std::make_unique<testing_support::ScriptSource>("\r\n", 4096), true);
  int first = 0;
  int second = 0;
  ASSERT_EQ(input.ReadKey(&first), Input::Result::kOk);
  ASSERT_EQ(input.ReadKey(&second), Input::Result::kOk);
  EXPECT_EQ(first, kEnter);
  EXPECT_EQ(second, kEnter);
}

}  // namespace
}  // namespace platform
