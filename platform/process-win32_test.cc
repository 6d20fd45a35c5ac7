#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/win32_test_process.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;

TEST(ProcessWin32Test, QuotedArgumentsSplitBackAsTheyWere) {
  const std::vector<std::wstring> args = {L"12345", L"", L"a b", L"say \"hi\"", L"a\\\"b",
                                          L"end \\", L"\\\\server\\x", L"\t"};
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(CommandLine(L"C:\\x y\\p.exe", args).c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(args.size()) + 1);
  EXPECT_EQ(std::wstring(split[0]), L"C:\\x y\\p.exe");
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(split[i + 1], args[i]) << i;
  LocalFree(split);
}

// Runs StartDetached and returns what it wrote to standard error.
std::string StartAndCaptureErrors(const std::string& program,
                                  const std::vector<std::string>& args) {
  std::ostringstream errors;
  std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
  StartDetached(program, args);
  std::cerr.rdbuf(saved);
  return errors.str();
}

TEST(ProcessWin32Test, StartsTheProgramBesideUsWithItsWordsAndNullStreams) {
  TempDir dir;
  EXPECT_EQ(StartAndCaptureErrors("win32_test_helper", {"record", "args.txt", "12345", "a b", ""}),
            "");
  ASSERT_TRUE(WaitForFile("args.txt", 10000));
  Sleep(200);
  EXPECT_EQ(ReadFileText("args.txt"), "12345\na b\n\nchar\n");
}

TEST(ProcessWin32Test, NeverStartsAProgramFromTheWorkingFolder) {
  TempDir dir;
  std::filesystem::copy_file(TestProgramFolder() + L"win32_test_helper.exe", "planted.exe");
  EXPECT_EQ(StartAndCaptureErrors("planted", {"record", "ran.txt"}),
            "The program planted could not be found.\n");
  Sleep(500);
  EXPECT_FALSE(FileExists("ran.txt"));
}

}  // namespace
}  // namespace platform
