#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(CommandLineTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* quoted;
  } const cases[] = {
      {L"12345", L"12345"},
      {L"a\\b\\", L"a\\b\\"},  // backslashes without a quote stay
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},  // a\"b: the backslash and the quote escaped
      {L"end \\", L"\"end \\\\\""},    // a last backslash doubled before the closing quote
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

// The text of argument |index| as it stands on |line|, or std::nullopt.
template <typename Text>
std::optional<Text> ArgumentText(const Text& line, int index) {
  const std::optional<ArgumentSpan> span = FindArgument(line, index);
  if (!span) return std::nullopt;
  return line.substr(span->begin, span->end - span->begin);
}

TEST(CommandLineTest, FindsEachArgumentWithItsQuotes) {
  struct Case {
    const wchar_t* line;
    int index;
    std::optional<std::wstring> argument;
  } const cases[] = {
      {LR"("C:\Bank Files\slowpay.exe" 12345 54321 250 5)", 0, LR"("C:\Bank Files\slowpay.exe")"},
      {LR"("C:\Bank Files\slowpay.exe" 12345 54321 250 5)", 2, L"54321"},
      {LR"("C:\Bank Files\slowpay.exe" 12345 54321 250 5)", 4, L"5"},
      {LR"("C:\Bank Files\slowpay.exe" 12345 54321 250 5)", 5, std::nullopt},
      {L"slowpay.exe  12345\t\t54321 \t", 2, L"54321"},
      {L"slowpay.exe  12345\t\t54321 \t", 3, std::nullopt},
      {LR"("a"b c)", 0, LR"("a"b)"},  // the program goes on after its quotes
      {LR"("a"b c)", 1, L"c"},
      {LR"(C:\\x\ "y z)", 0, LR"(C:\\x\)"},     // backslashes are plain in the program
      {LR"(p a"b c"d e)", 1, LR"(a"b c"d)"},    // quotes in the middle of an argument
      {LR"(p "a""b c" d)", 1, LR"("a""b c")"},  // a doubled quote leaves the quotes open
      {LR"(p "a""b c" d)", 2, L"d"},
      {LR"(p \\"a b\\" c)", 1, LR"(\\"a b\\")"},  // an even count of backslashes: quotes
      {LR"(p \"a b)", 1, LR"(\"a)"},              // an odd count: a plain quote
      {LR"(p \"a b)", 2, L"b"},
      {LR"(p a\\b\ c)", 1, LR"(a\\b\)"},
      {LR"(p "" x)", 1, LR"("")"},
      {LR"(p "" x)", 2, L"x"},
      {LR"(p "open to the end)", 1, LR"("open to the end)"},
      {LR"(p "open to the end)", 2, std::nullopt},
      {L"p", 1, std::nullopt},
      {L"", 0, L""},
      {L"p a", -1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArgumentText(std::wstring(c.line), c.index), c.argument)
        << c.line << " [" << c.index << "]";
  }
  EXPECT_EQ(ArgumentText(std::string(R"("p q" 12345 "a b" 5)"), 2), R"("a b")");
}

TEST(CommandLineTest, FindsTheQuotedArgumentsOfAWrittenLine) {
  const std::vector<std::wstring> args = {L"12345",         L"",       L"a b",
                                          L"say \"hi\"",    L"a\\\"b", L"end \\",
                                          L"\\\\server\\x", L"\t",     L"x\"\"y"};
  const std::wstring line = CommandLine(L"C:\\x y\\p.exe", args);
  EXPECT_EQ(ArgumentText(line, 0), L"\"C:\\x y\\p.exe\"");
  for (size_t i = 0; i < args.size(); ++i) {
    EXPECT_EQ(ArgumentText(line, static_cast<int>(i) + 1), QuoteArgument(args[i])) << i;
  }
  EXPECT_EQ(ArgumentText(line, static_cast<int>(args.size()) + 1), std::nullopt);
}

}  // namespace
}  // namespace platform
