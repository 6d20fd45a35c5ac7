/*
 * Helpers that run teller, then reduce what it leaves behind to text a test can compare. Output
 * has its banners and screen clears replaced by tokens, receipts lose their clock, and the log
 * page becomes one line per event. Printing is caught by a script placed first on PATH, which must
 * be set up before the session starts, since the child inherits PATH at that time.
 */
#include "testing/session_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "account/account_file.h"
#include "screens/banner.h"
#include "text/number_text.h"

const char kStartToMainMenu[] =
    "[clear][banner]Welcome to ZelbBank - The first bank on Zelb.\n"
    "Please Select your language:\n"
    "(1) English\n"
    "\n[clear][banner]What do you need?\n"
    "(1) Open a Zelb Bank account\n"
    "(2) Deposit money\n"
    "(3) Withdraw Money\n"
    "(4) Check Account Balance\n"
    "(5) Advertise with us\n"
    "(6) Change language\n";
// Has no leading "[clear]", unlike the menu inside kStartToMainMenu. The menu text is in both
// strings, so a change to it must be made twice.
const char kMainMenu[] =
    "[banner]What do you need?\n"
    "(1) Open a Zelb Bank account\n"
    "(2) Deposit money\n"
    "(3) Withdraw Money\n"
    "(4) Check Account Balance\n"
    "(5) Advertise with us\n"
    "(6) Change language\n";

std::string WithoutClock(const std::string& receipt) {
  // '9' stands for any digit.
  const std::string pattern = "Date: 99/99/99\nTime: 99:99:99\n";
  for (size_t at = receipt.find("Date: "); at != std::string::npos;
       at = receipt.find("Date: ", at + 1)) {
    // Later matches lie even nearer to the end, so the search can stop here; the check also keeps
    // receipt[at + i] in range.
    if (receipt.size() - at < pattern.size()) break;
    bool matches = true;
    for (size_t i = 0; i < pattern.size() && matches; ++i) {
      const char c = receipt[at + i];
      // Only the shape is checked, not the range: 99/99/99 passes as a date. A mismatch moves on
      // to the next "Date: ", and only the first well-formed pair is replaced.
      matches = pattern[i] == '9' ? c >= '0' && c <= '9' : c == pattern[i];
    }
    if (matches) {
      return receipt.substr(0, at) + "Date: <date>\nTime: <time>\n" +
             receipt.substr(at + pattern.size());
    }
  }
  return receipt;
}

std::string ExpectedReceipt(const std::string& service, const std::string& account,
                            const std::string& amount) {
  return "=======================================\n"
         "Language: English\n"
         "Service: " +
         service +
         "\n"
         "Account Number: " +
         account +
         "\n"
         "Amount: " +
         amount +
         "\n"
         "Date: <date>\n"
         "Time: <time>\n"
         "=======================================\n";
}

void WriteScript(const std::string& path, const std::string& text) {
  testing_support::WriteFileText(path, text);
  // Replaces the permissions rather than adding to them: the owner may read, write and run the
  // file, and others get nothing.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

FakePrinter::FakePrinter() {
  const std::filesystem::path folder = std::filesystem::current_path() / "fakebin";
  std::filesystem::create_directory(folder);
  // An absolute path, since the script may be run from another working folder.
  record_ = (folder / "lp-calls").string();
  // Creates the record empty, so that Calls has a file to read even if nothing was printed.
  testing_support::WriteFileText(record_, "");
  WriteScript((folder / "lp").string(),
              "#!/bin/sh\n"
              "{ echo \"cwd $(pwd -P)\"; echo \"args $*\"; cat \"$1\"; } >> '" +
                  record_ +
                  "'\n"
                  "echo 'request id is printer-1 (1 file(s))'\n");
  const char* path = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  saved_path_ = path ? path : "";
  setenv("PATH", (folder.string() + ":" + saved_path_).c_str(), 1);
}

FakePrinter::~FakePrinter() { setenv("PATH", saved_path_.c_str(), 1); }

std::string FakePrinter::Calls() const { return testing_support::ReadFileText(record_); }

testing_support::SessionResult RunTeller(const std::string& input) {
  return testing_support::RunSession(testing_support::BinPath("teller"), input);
}

std::vector<std::string> LoggedEvents() {
  // Every cell of the page in order: six header cells, then per event six
  // event cells and two footer cells.
  std::vector<std::string> cells;
  std::istringstream page(testing_support::ReadFileText("log.html"));
  std::string line;
  while (std::getline(page, line)) {
    const size_t start = line.find("\t\t\t<td ");
    const size_t text = line.find(" >");
    const size_t end = line.rfind("</td>");
    if (start != 0 || text == std::string::npos || end == std::string::npos) continue;
    cells.push_back(line.substr(text + 2, end - text - 2));
  }
  std::vector<std::string> events;
  // Starts after the six header cells and steps by eight. With 22 cells, events begin at 6 and 14;
  // a last event with fewer than eight cells is left out. Its first two cells are not part of the
  // result.
  for (size_t event = 6; event + 8 <= cells.size(); event += 8) {
    events.push_back(cells[event + 2] + " " + cells[event + 3] + " " + cells[event + 4] + " " +
                     cells[event + 5]);
  }
  return events;
}

std::string Normalized(const std::string& out, const std::vector<std::string>& earlier_ads) {
  std::vector<std::string> banners;
  // The expected banners come from WriteBanner itself, so a change of its output needs no change
  // here. This pass has no customer file; its results stay in the list beside those made from an
  // ad below.
  for (int slot = 1; slot <= kBannerSlots; ++slot) {
    std::ostringstream banner;
    WriteBanner(banner, slot, nullptr);
    banners.push_back(banner.str());
  }
  // Read at the time of this call, not of the session: an ad replaced since then must be passed in
  // earlier_ads, or its banner stays in the text.
  std::ifstream customer_file(kAdFileName, std::ios::binary);
  if (customer_file) {
    std::ostringstream banner;
    WriteBanner(banner, kCustomerSlot, &customer_file);
    banners.push_back(banner.str());
  }
  for (const std::string& ad : earlier_ads) {
    std::istringstream customer_text(ad);
    std::ostringstream banner;
    WriteBanner(banner, kCustomerSlot, &customer_text);
    banners.push_back(banner.str());
  }
  return testing_support::ReplaceBlocks(out, banners, "[banner]");
}
