#include <gtest/gtest.h>
#include <windows.h>
// These need what <windows.h> defines.
#include <shellapi.h>
#include <winternl.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/process.h"
#include "testing/temp_dir.h"
#include "testing/win32_test_process.h"

namespace platform {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;

TEST(ProcessWin32Test, QuotedArgumentsSplitBackAsTheyWere) {
  const std::vector<std::wstring> args = {L"12345",  L"",       L"a b",           L"say \"hi\"",
                                          L"a\\\"b", L"end \\", L"\\\\server\\x", L"\t"};
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(CommandLine(L"C:\\x y\\p.exe", args).c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(args.size()) + 1);
  EXPECT_EQ(std::wstring(split[0]), L"C:\\x y\\p.exe");
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(split[i + 1], args[i]) << i;
  LocalFree(split);
}

// Runs StartDetached with |input| and returns what it wrote to standard
// error.
std::string StartAndCaptureErrors(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input = "") {
  std::ostringstream errors;
  std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
  StartDetached(program, args, input);
  // Must come before the return: errors is local, and std::cerr would be left writing to a
  // destroyed buffer.
  std::cerr.rdbuf(saved);
  return errors.str();
}

TEST(ProcessWin32Test, StartsTheProgramBesideUsWithItsWordsItsLineAndNullStreams) {
  TempDir dir;
  EXPECT_EQ(StartAndCaptureErrors("win32_test_helper", {"record", "args.txt", "12345", "a b", ""},
                                  "12345.pending-1-0\r\nnot read\n"),
            "");
  ASSERT_TRUE(WaitForFile("args.txt", 10000));
  // The file can exist before its text is complete.
  Sleep(200);
  // The empty third word gives the blank line, and the input's second line must not appear.
  EXPECT_EQ(ReadFileText("args.txt"), "12345\na b\n\ninput 12345.pending-1-0\nchar\n");
}

TEST(ProcessWin32Test, NeverStartsAProgramFromTheWorkingFolder) {
  TempDir dir;
  std::filesystem::copy_file(TestProgramFolder() + L"win32_test_helper.exe", "planted.exe");
  EXPECT_EQ(StartAndCaptureErrors("planted", {"record", "ran.txt"}),
            "The program planted could not be found.\n");
  // StartDetached does not wait for what it starts, so a program started by mistake needs time to
  // write its file.
  Sleep(500);
  EXPECT_FALSE(FileExists("ran.txt"));
}

// The command line of |process| as other processes read it: from the
// process parameters that its PEB points to. Empty if it cannot be read.
std::wstring CommandLineOf(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic = {};
  PEB peb = {};
  RTL_USER_PROCESS_PARAMETERS parameters = {};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) !=
          0 ||
      !ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
      !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr)) {
    return L"";
  }
  std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, &line[0],
                         parameters.CommandLine.Length, nullptr)) {
    return L"";
  }
  return line;
}

// Ends the process on the way out of the test, failed or not.
struct Killed {
  HANDLE process;
  ~Killed() {
    if (process == nullptr) return;
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
};

// Adds no quotes, so words with blanks must come quoted already.
std::wstring Joined(const std::vector<std::wstring>& words) {
  std::wstring line;
  for (const std::wstring& word : words) line += (line.empty() ? L"" : L" ") + word;
  return line;
}

TEST(ProcessWin32Test, HiddenArgumentShowsOnlyItsLengthToOthersAndInTheCopies) {
  struct Case {
    const char* label;
    std::vector<std::wstring> args;
    size_t hidden;
  } const cases[] = {
      {"plain", {L"12345", L"54321", L"250", L"5"}, 1},
      {"in quotes, with blanks", {L"a b\tc", L"z"}, 0},
      {"last, with quotes and backslashes", {L"12345", L"say \"hi\" \\"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // The helper's words: its mode, the index (after the program and these
    // three), the file, then the arguments quoted.
    std::vector<std::wstring> words = {L"hide", std::to_wstring(c.hidden + 4), L"seen.txt"};
    for (const std::wstring& arg : c.args) words.push_back(QuoteArgument(arg));
    // Joined before the overwriting below, since the helper must get the real argument.
    const std::wstring started = Joined(words);
    // What stays: as many x as the hidden argument took on the line.
    std::wstring& hidden = words[c.hidden + 3];
    hidden.assign(hidden.size(), L'x');
    const std::wstring line =
        L"\"" + TestProgramFolder() + L"win32_test_helper.exe\" " + Joined(words);
    const std::string narrow(line.begin(), line.end());
    // Without the quotes, unlike on the line: a b\tc gives 5 x here but 7 there.
    const std::string argument(c.args[c.hidden].size(), 'x');

    // Declared after dir, so the helper has ended before dir is destroyed.
    const Killed helper{StartHelper(started)};
    ASSERT_NE(helper.process, nullptr);
    ASSERT_TRUE(WaitForFile("seen.txt", 10000));
    EXPECT_EQ(CommandLineOf(helper.process), line);
    EXPECT_EQ(ReadFileText("seen.txt"),
              narrow + "\n" + narrow + "\n" + narrow + "\n" + narrow + "\n" + argument + "\n");
  }
}

}  // namespace
}  // namespace platform
