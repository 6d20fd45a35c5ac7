#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CommandLineTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* quoted;
  } const cases[] = {
      {L"12345", L"12345"},
      {L"a\\b\\", L"a\\b\\"},           // backslashes without a quote stay
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},     // a\"b: the backslash and the quote escaped
      {L"end \\", L"\"end \\\\\""},       // a last backslash doubled before the closing quote
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteArgument(c.argument), c.quoted) << c.argument;
  }
}

TEST(CommandLineTest, ProgramInQuotesThenArguments) {
  EXPECT_EQ(CommandLine(L"C:\\Bank Files\\slowpay.exe", {L"1", L"", L"x y"}),
            L"\"C:\\Bank Files\\slowpay.exe\" 1 \"\" \"x y\"");
  EXPECT_EQ(CommandLine(L"p.exe", {}), L"\"p.exe\"");
}

}  // namespace
}  // namespace platform
