#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "teller/bank.h"
#include "testing/session_fixture.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFileText;
using testing_support::TempDir;

// Runs |action| with standard output and standard error captured, the
// latter as the descriptor that the platform's complaints are written to.
struct Captured {
  std::string out;
  std::string err;
};
// Standard output is caught by swapping the buffer of std::cout, so only text sent through that
// stream is seen. Standard error is caught at the descriptor, which also takes in what a child
// process writes there. An action that throws would leave both diverted.
template <typename Action>
Captured Capture(Action action) {
  std::ostringstream out;
  std::streambuf* saved_out = std::cout.rdbuf(out.rdbuf());
  // Keeps the real standard error open under another number, so that it can be put back after the
  // action.
  const int saved_err = dup(STDERR_FILENO);
  const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The copy made by dup2 does not carry O_CLOEXEC, so a program started by the action inherits it
  // as its standard error. The file stays open through that copy when err is closed.
  dup2(err, STDERR_FILENO);
  close(err);
  action();
  dup2(saved_err, STDERR_FILENO);
  close(saved_err);
  std::cout.rdbuf(saved_out);
  // The file is truncated at each call, so it holds the complaints of this action alone.
  return {out.str(), ReadFileText("err.txt")};
}

// The account number is the one that the fixture gives its bank.
std::string Receipt(const std::string& service, const std::string& amount) {
  return ExpectedReceipt(service, "12345", amount);
}

class ReceiptTest : public ::testing::Test {
 protected:
  // Print takes only the account number from the record, so no sign-in is needed.
  ReceiptTest() { bank_.AccNum = 12345; }
  TempDir dir_;
  Bank bank_;
};

TEST_F(ReceiptTest, EachTypeIsWrittenAndPrintedOnce) {
  // The last case is the smallest int32_t, whose size without the sign does not fit the type. It
  // is written as a subtraction because 2147483648 is too large for a 32-bit int.
  struct Case {
    int32_t type;
    int32_t amount;
    std::string receipt;
  } const cases[] = {
      {0, 250, Receipt("Deposit", "250")},
      {1, -40, Receipt("Withdraw", "-40")},
      {2, 0, Receipt("Check Balance", "$0")},
      {2, -2147483647 - 1, Receipt("Check Balance", "$-2147483648")},
  };
  // Symlinks are resolved so that the path can equal the working folder in the printer's record.
  const std::string folder = std::filesystem::canonical(dir_.path()).string();
  for (const Case& c : cases) {
    FakePrinter printer;
    const Captured shown = Capture([&] { bank_.Print(c.type, c.amount); });
    EXPECT_EQ(shown.out, "") << c.type;
    EXPECT_EQ(shown.err, "") << c.type;
    const std::string file = ReadFileText("recipt.txt");
    EXPECT_EQ(WithoutClock(file), c.receipt) << c.type;
    // The whole record is compared, so a second print of the same receipt would fail here.
    EXPECT_EQ(printer.Calls(), "cwd " + folder + "\nargs recipt.txt\n" + file) << c.type;
  }
}

TEST_F(ReceiptTest, SecondReceiptReplacesTheFirst) {
  FakePrinter printer;
  // The second receipt is shorter than the first, so writing over the old text without cutting it
  // off would leave a tail behind.
  Capture([&] {
    bank_.Print(2, 1234567);
    bank_.Print(1, 5);
  });
  EXPECT_EQ(WithoutClock(ReadFileText("recipt.txt")), Receipt("Withdraw", "5"));
}

TEST_F(ReceiptTest, UnknownTypeOnlyShowsAnError) {
  FakePrinter printer;
  // The known types are 0 to 2; these are the nearest values on either side.
  for (int32_t type : {3, -1}) {
    EXPECT_EQ(Capture([&] { bank_.Print(type, 250); }).out, "Unknown Error!\n");
  }
  EXPECT_FALSE(FileExists("recipt.txt"));
  EXPECT_EQ(printer.Calls(), "");
}

TEST_F(ReceiptTest, MissingPrintProgramGivesOneLineOnStandardError) {
  const std::string saved_path = std::getenv("PATH");
  // No folder on this path holds a print program. The old value is restored below, since the
  // environment is shared with the tests that run later in this process.
  setenv("PATH", "/nonexistent", 1);
  const Captured shown = Capture([&] { bank_.Print(0, 1); });
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(shown.out, "");
  EXPECT_NE(shown.err, "");
  // The first line break is also the last character, so there is exactly one line.
  EXPECT_EQ(shown.err.find('\n'), shown.err.size() - 1) << shown.err;
  // The receipt is written before the print command runs, so it is there even when printing fails.
  EXPECT_EQ(WithoutClock(ReadFileText("recipt.txt")), Receipt("Deposit", "1"));
}

// The first lp on PATH runs only where no other user could have put it
// there or could change it: the program and every folder on the way to it
// are root's or the user's and writable by nobody else, but for a sticky
// folder of root's on the way.
TEST_F(ReceiptTest, PrintProgramRunsOnlyWhereNoOtherUserCanChangeIt) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::canonical(dir_.path());
  const fs::path bin = folder / "fakebin";
  struct Case {
    const char* what;
    fs::path changed;  // what gets |mode|
    fs::perms mode;
    fs::path changeable;  // the name the refusal gives; empty: it prints
    bool roots = false;   // |changed| must be root's
  } const cases[] = {
      {"a private folder", bin, fs::perms(0755), ""},
      {"the folder writable by others", bin, fs::perms(0777), bin},
      {"the folder writable by its group", bin, fs::perms(0775), bin},
      {"the program writable by others", bin / "lp", fs::perms(0702), bin / "lp"},
      {"a folder on the way writable by others", folder, fs::perms(0777), folder},
      {"a sticky folder of root's on the way", folder, fs::perms(01777), "", true},
      {"a sticky folder of root's holding it", bin, fs::perms(01777), "", true},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without root the folder belongs to the user, so the case cannot be set up; the others still
    // run.
    if (c.roots && geteuid() != 0) {
      skipped = true;
      continue;
    }
    FakePrinter printer;
    // The mode changes only after the printer is set up, as the program must exist by then.
    fs::permissions(c.changed, c.mode);
    const Captured shown = Capture([&] { bank_.Print(1, 5); });
    // Where the changed path is the program itself, it gets 0755 here and 0700 from the next line,
    // so the order matters.
    fs::permissions(c.changed, fs::perms(0755));
    fs::permissions(bin / "lp", fs::perms(0700));
    // The printer's record must be empty exactly when the case names something changeable.
    EXPECT_EQ(printer.Calls().empty(), !c.changeable.empty());
    const std::string refusal = "The print program " + (bin / "lp").string() +
                                " is not run: " + c.changeable.string() +
                                " may be changed by another user.\n";
    EXPECT_EQ(shown.err, c.changeable.empty() ? "" : refusal);
    EXPECT_EQ(WithoutClock(ReadFileText("recipt.txt")), Receipt("Withdraw", "5"));
  }
  // GTEST_SKIP returns from the test at once, so it has to wait until the remaining cases have
  // been checked.
  if (skipped) GTEST_SKIP() << "the cases of root's folders need root";
}

// A program of another user's, or one that a symlink on PATH leads to in
// a folder that others may write, is refused too.
TEST_F(ReceiptTest, PrintProgramOfAnotherUserIsRefused) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const fs::path folder = fs::canonical(dir_.path());
  const fs::path bin = folder / "fakebin";
  {
    FakePrinter printer;
    ASSERT_EQ(chown((bin / "lp").c_str(), 65534, 65534), 0);
    const Captured shown = Capture([&] { bank_.Print(1, 5); });
    EXPECT_EQ(printer.Calls(), "");
    EXPECT_NE(shown.err.find("is not run: " + (bin / "lp").string()), std::string::npos)
        << shown.err;
  }
  {
    FakePrinter printer;
    // Makes the program root's, so that its owner cannot be the reason for the refusal below.
    ASSERT_EQ(chown((bin / "lp").c_str(), 0, 0), 0);
    const fs::path open = folder / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms(0777));
    // The program moves to the open folder and a link takes its place, so the search of PATH still
    // finds the name in the first folder. The refusal must name the folder where the link leads.
    fs::rename(bin / "lp", open / "lp");
    fs::create_symlink(open / "lp", bin / "lp");
    const Captured shown = Capture([&] { bank_.Print(1, 5); });
    EXPECT_EQ(printer.Calls(), "");
    EXPECT_NE(shown.err.find("is not run: " + open.string() + " may be changed"), std::string::npos)
        << shown.err;
  }
}

}  // namespace
