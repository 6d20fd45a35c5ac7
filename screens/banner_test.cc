#include "screens/banner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "platform/env.h"
#include "testing/memory_env.h"
#include "testing/operator_lines.h"
#include "testing/temp_dir.h"

namespace {

std::string Banner(int slot, const char* customer_file_text) {
  std::ostringstream out;
  if (customer_file_text == nullptr) {
    WriteBanner(out, slot, nullptr);
  } else {
    std::istringstream file(customer_file_text);
    WriteBanner(out, slot, &file);
  }
  return out.str();
}

TEST(BannerTest, EveryBuiltInSlotIsFramedAndCentredToItsWidth) {
  const size_t lines_per_slot[kBannerSlots] = {1, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3};
  for (int slot = 1; slot <= kBannerSlots; ++slot) {
    const std::vector<std::string> lines = AdvertLines(slot);
    ASSERT_EQ(lines.size(), lines_per_slot[slot - 1]) << "slot " << slot;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.size(), slot == 2 ? 38u : 39u) << "slot " << slot << ": '" << line << "'";
      const size_t before = line.find_first_not_of(' ');
      const size_t after = line.size() - 1 - line.find_last_not_of(' ');
      if (before != std::string::npos) {
        EXPECT_LE(before > after ? before - after : after - before, 3u) << "slot " << slot;
      }
    }
    std::string expected = "========================================\n";
    for (const std::string& line : lines) expected += line + "\n";
    expected += "====================================yAD=\n";
    EXPECT_EQ(Banner(slot, nullptr), expected) << "slot " << slot;
  }
}

TEST(BannerTest, SlotTextsAreExact) {
  EXPECT_EQ(AdvertLines(1)[0], "  Setup a account now get $200 FREE    ");
  EXPECT_EQ(AdvertLines(2)[1], "           Try 120% FatMac            ");
  EXPECT_EQ(AdvertLines(7)[1], " Take SuperACT Right now! FDA Approved ");
  EXPECT_EQ(AdvertLines(9)[0], "            Register Now               ");
  EXPECT_EQ(AdvertLines(16)[2], "    Guarentee you will never wake up   ");
}

TEST(BannerTest, CustomerSlotShowsFileAsItIs) {
  struct Case {
    const char* file;
    const char* shown;
  } const cases[] = {
      {"", "\n"},
      {"top\nline one\nline two\nbottom\n", "top\nline one\nline two\nbottom\n\n"},
      {"a\nb", "a\nb\n"},
      {"a\r\nb\r\n", "a\nb\n\n"},
      // A CR with no line feed after it ends no line and is shown.
      {"a\r\nb\r", "a\nb\r\n"},
      {"a\rb\r\n", "a\rb\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Banner(kCustomerSlot, c.file), c.shown) << c.file;
  EXPECT_EQ(Banner(kCustomerSlot, nullptr),
            "========================================\n"
            "       Your Advertisement here         \n" +
                std::string(39, ' ') +
                "\n"
                "====================================yAD=\n");
}

// The file is read a block at a time: a line end split between two blocks
// is shown as one within a block.
TEST(BannerTest, CustomerLineEndsAcrossReadBlocks) {
  struct Case {
    const char* file_end;
    const char* shown_end;
  } const cases[] = {
      {"\r\nb", "\nb\n"}, {"\r\n", "\n\n"},       {"\r", "\r\n"},
      {"\rb", "\rb\n"},   {"\r\r\nb", "\r\nb\n"}, {"\n\r", "\n\r\n"},
  };
  for (const Case& c : cases) {
    // The end starts from three bytes before the end of the first block to
    // the start of the second.
    for (size_t before = kAdReadBlock - 3; before <= kAdReadBlock; ++before) {
      const std::string text(before, 'x');
      EXPECT_EQ(Banner(kCustomerSlot, (text + c.file_end).c_str()), text + c.shown_end)
          << testing::PrintToString(c.file_end) << " after " << before << " bytes";
    }
  }
}

TEST(BannerTest, DrawCoversEverySlot) {
  bool seen[kBannerSlots + 1] = {};
  for (int i = 0; i < 2000; ++i) {
    const int slot = DrawSlot();
    ASSERT_GE(slot, 1);
    ASSERT_LE(slot, kBannerSlots);
    seen[slot] = true;
  }
  for (int slot = 1; slot <= kBannerSlots; ++slot) EXPECT_TRUE(seen[slot]) << slot;
}

// The banner is drawn on every screen: an ad that cannot be opened is told
// to the operator once for each new cause, and again once it came back.
TEST(BannerTest, AnAdThatCannotBeOpenedIsToldOncePerCause) {
  testing_support::TempDir dir;
  testing_support::OperatorLines lines;
  ShowBanner();
  EXPECT_TRUE(lines.Take().empty()) << "no ad is no fault";
  std::filesystem::create_directory(kAdFileName);
  ShowBanner();
  ShowBanner();
  const std::vector<std::string> told = lines.Take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("zAd.ad: open: ", 0), 0u) << told[0];
  std::filesystem::remove(kAdFileName);
  testing_support::WriteFileText(kAdFileName, "an ad\n");
  ShowBanner();
  EXPECT_TRUE(lines.Take().empty());
  std::filesystem::remove(kAdFileName);
  std::filesystem::create_directory(kAdFileName);
  ShowBanner();
  EXPECT_EQ(lines.Take(), told);
}

// The opens of "zAd.ad" that one ShowBanner makes in |env|, its screen
// written into a string rather than the console.
int OpensOfOneBanner(const testing_support::MemoryEnv& env) {
  using Call = testing_support::MemoryEnv::Call;
  std::ostringstream screen;
  std::streambuf* const console = std::cout.rdbuf(screen.rdbuf());
  const int before = env.calls(Call::kOpen);
  ShowBanner();
  std::cout.rdbuf(console);
  return env.calls(Call::kOpen) - before;
}

// A listing that holds no ad stands for the next banner's look only; one
// that holds it, or any later screen, opens the file, so that an ad put in
// place after the listing shows on the next screen.
TEST(BannerTest, AListingStandsForTheNextBannersLookOnly) {
  testing_support::MemoryEnv env;
  platform::ScopedEnvForTesting scope(&env);
  TakeListingForNextBanner({"12345.zb", "log.html"});
  EXPECT_EQ(OpensOfOneBanner(env), 0);
  env.PutFile(kAdFileName, "an ad\n");
  EXPECT_EQ(OpensOfOneBanner(env), 1);
  EXPECT_EQ(OpensOfOneBanner(env), 1);
  TakeListingForNextBanner({"12345.zb", kAdFileName});
  EXPECT_EQ(OpensOfOneBanner(env), 1);
}

}  // namespace
