/*
 * Checks the keypad's buffer and echo by feeding scripted keys in place of the console and
 * capturing std::cout. Type makes one entry and returns both results, which the table test
 * compares in each echo mode. The pipe test makes two entries from one script, since it turns on
 * what the first leaves unread.
 */
#include "screens/keypad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "platform/console.h"
#include "testing/script_source.h"

namespace {

// The end of input would end the test process: fail and press Enter.
std::unique_ptr<testing_support::ScriptSource> Keys(std::string keys) {
  return std::make_unique<testing_support::ScriptSource>(
      std::move(keys), 4096, [] { ADD_FAILURE() << "the keypad read past its keys"; });
}

struct Entry {
  std::string buffer;
  std::string echo;
};

// One keypad entry of |keys| into a buffer holding |before|.
Entry Type(const std::string& keys, KeypadEcho mode, const std::string& before = "") {
  platform::SetInputForTesting(Keys(keys));
  std::ostringstream echo;
  std::streambuf* saved = std::cout.rdbuf(echo.rdbuf());
  Entry entry{before, ""};
  readKeypad(entry.buffer, mode);
  // std::cout gets its own buffer back before |echo| is destroyed; later output would otherwise go
  // to a dead one.
  std::cout.rdbuf(saved);
  entry.echo = echo.str();
  return entry;
}

TEST(KeypadTest, KeySequences) {
  struct Case {
    // Split after \x7f where a digit follows, which the hex escape would take in.
    std::string keys;
    // Held before the entry and not echoed by it: "5" with keys "\b\r" ends empty, echoing one "\b
    // \b".
    std::string before;
    std::string buffer;
    std::string masked_echo;
    std::string open_echo;
  } const cases[] = {
      {"1a2\r", "", "12", "**", "12"},
      {"12\b3\r", "", "13", "**\b \b*", "12\b \b3"},
      {"12\x7f"
       "3\n",
       "", "13", "**\b \b*", "12\b \b3"},
      {"\b\x7f"
       "4\r",
       "", "4", "*", "4"},
      {"\r", "", "", "", ""},
      {"0\r", "5", "50", "*", "0"},
      {"\b\r", "5", "", "\b \b", "\b \b"},
      {std::string(" -+.5\x1b[A\0\xff\r", 11), "", "5", "*", "5"},
      {"123456789012\r\n", "", "123456789012", "************", "123456789012"},
  };
  for (const Case& c : cases) {
    for (KeypadEcho mode : {KeypadEcho::kMasked, KeypadEcho::kOpen}) {
      const Entry entry = Type(c.keys, mode, c.before);
      EXPECT_EQ(entry.buffer, c.buffer) << c.keys;
      EXPECT_EQ(entry.echo, mode == KeypadEcho::kMasked ? c.masked_echo : c.open_echo) << c.keys;
    }
  }
}

// Were the LF after "1\r" a second Enter, the second entry would end at once, empty.
TEST(KeypadTest, EnterAsCrLfOnAPipeIsOneKey) {
  platform::SetInputForTesting(Keys("1\r\n2\n"));
  std::ostringstream echo;
  std::streambuf* saved = std::cout.rdbuf(echo.rdbuf());
  std::string first, second;
  readKeypad(first, KeypadEcho::kOpen);
  readKeypad(second, KeypadEcho::kOpen);
  std::cout.rdbuf(saved);
  EXPECT_EQ(first, "1");
  EXPECT_EQ(second, "2");
}

}  // namespace
