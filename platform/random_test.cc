#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

TEST(RandomTest, TokensAreSixteenLowercaseHexDigitsAndNeverRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string token = UniqueToken();
    ASSERT_EQ(token.size(), 16u) << token;
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_TRUE(seen.insert(token).second) << "repeated " << token;
  }
  // All 64 bits vary: no digit stays the same over a thousand tokens.
  for (size_t digit = 0; digit < 16; ++digit) {
    std::set<char> values;
    for (const std::string& token : seen) values.insert(token[digit]);
    EXPECT_GT(values.size(), 1u) << "digit " << digit;
  }
}

#ifndef _WIN32
// A generator seeded once and copied into each process by fork would give
// every child the same tokens.
TEST(RandomTest, ProcessesForkedFromOneGetTheirOwnTokens) {
  const std::string first = UniqueToken();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  for (int child = 0; child < 2; ++child) {
    if (fork() == 0) {
      const std::string token = UniqueToken();
      _exit(write(out[1], token.data(), token.size()) == 16 ? 0 : 1);
    }
  }
  close(out[1]);
  std::string tokens(32, '\0');
  size_t got = 0;
  for (ssize_t n;
       got < tokens.size() && (n = read(out[0], &tokens[got], tokens.size() - got)) > 0;) {
    got += static_cast<size_t>(n);
  }
  close(out[0]);
  while (wait(nullptr) > 0) {
  }
  ASSERT_EQ(got, 32u);
  const std::set<std::string> all = {first, tokens.substr(0, 16), tokens.substr(16)};
  EXPECT_EQ(all.size(), 3u) << first << " " << tokens;
}
#endif

}  // namespace
}  // namespace platform
