#include "text/secret_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SecretTextTest, WipeOverwritesWhatTheTextHeldBefore) {
  for (const size_t length : {5, 40}) {
    std::string secret(length, '7');
    secret.resize(2);  // the longer text's bytes stay in the buffer
    const char* bytes = secret.data();
    const size_t capacity = secret.capacity();
    text::Wipe(&secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), bytes) << "the same buffer";
    EXPECT_EQ(std::string(bytes, capacity), std::string(capacity, '\0')) << length;
  }
}

}  // namespace
