// Scripted sessions of teller for the tests: run in the current folder, and
// their transcripts with every banner replaced by "[banner]".
#ifndef ZELB_TESTING_SESSION_FIXTURE_H_
#define ZELB_TESTING_SESSION_FIXTURE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/account_fixture.h"
#include "testing/session.h"
#include "testing/temp_dir.h"

// Runs build/bin/teller in the current folder with |input| on standard input.
testing_support::SessionResult RunTeller(const std::string& input);

// |out| with screen clears as "[clear]" and every banner that teller can
// show here (the sixteen slots, slot 14 as the current "zAd.ad" gives it) as
// "[banner]". |earlier_ads| are contents that "zAd.ad" had earlier in the
// session, for slot 14 as it was then.
std::string Normalized(const std::string& out, const std::vector<std::string>& earlier_ads = {});

// The events of "log.html" in the current folder, oldest first, each as
// "<account> <action> <amount> <result>", for instance
// "12345 Withdraw $20 Approved".
std::vector<std::string> LoggedEvents();

// The normalized transcript from the start of teller to its main menu after
// the language choice "1", and the main menu as every later screen shows it.
extern const char kStartToMainMenu[];
extern const char kMainMenu[];

// |receipt| with its date and time lines, if well formed, as
// "Date: <date>" and "Time: <time>".
std::string WithoutClock(const std::string& receipt);
// The receipt that teller writes for |service| ("Deposit", ...), with the
// account line |account| and the amount line |amount| (its "$" included),
// its clock as WithoutClock leaves it.
std::string ExpectedReceipt(const std::string& service, const std::string& account,
                            const std::string& amount);

// Makes |path| an executable holding |text|.
void WriteScript(const std::string& path, const std::string& text);

// A stand-in print program: while it lives, an "lp" first on PATH that
// records each call (its working folder, its arguments and the content of
// the file it was given) and writes a line on its standard output, as a
// print program does, which teller must not show. Made in the current
// folder.
class FakePrinter {
 public:
  FakePrinter();
  ~FakePrinter();
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  // The calls so far, each "cwd <folder>\nargs <arguments>\n" and the file.
  std::string Calls() const;

 private:
  std::string saved_path_;
  std::string record_;
};

#endif  // ZELB_TESTING_SESSION_FIXTURE_H_
