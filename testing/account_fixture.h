// Accounts of the current edition for the tests: account files written and
// read back, a credit cut short, and the names in a data folder.
#ifndef ZELB_TESTING_ACCOUNT_FIXTURE_H_
#define ZELB_TESTING_ACCOUNT_FIXTURE_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "account/deposit_record.h"
#include "account/owed_event.h"

// Writes the account file of |acc| for the account whose number is the value
// of |acc|, with |pass| and |balance|.
void WriteAccount(const std::string& acc, int32_t pass, int32_t balance);
// The balance in the account file of |acc| unscrambled with |pass|;
// std::nullopt if the file cannot be read.
std::optional<int32_t> BalanceOnFile(const std::string& acc, int32_t pass);

// The account that the account tests work on: 12345, password 54321, its
// file written with |balance|; and its balance on file (-1 if unreadable).
constexpr int32_t kTestPass = 54321;
void WriteTestAccount(int32_t balance);
int32_t TestAccountBalance();

// The record of a deposit of |amount| to account 12345 (password 54321),
// due at 100, whose credit began on a balance of |before_balance|, as a
// program stopped half way leaves it.
account::PendingDeposit ApplyingDeposit(int32_t before_balance, int32_t amount);

// A writer of owed events that keeps them, as the front end's would write
// them to the log, with an ad file of its own (|ad_file|, std::nullopt for
// none): |writable| false makes every event fail to be written, |ad_placed|
// false every ad of a purchase cut short, and |ad_readable| false the ad
// file unreadable, as one that another program holds open on Windows.
struct EventsKept {
  EventsKept();
  std::vector<account::OwedChange> written;
  std::vector<std::string> ads;  // the ads put in place late
  std::optional<std::string> ad_file;
  bool writable = true;
  bool ad_placed = true;
  bool ad_readable = true;
  account::OwedEventWriter writer;
};

// The names in the working folder, the lock file aside: every program
// makes it on first use, and it stays.
std::set<std::string> FolderNames();

#endif  // ZELB_TESTING_ACCOUNT_FIXTURE_H_
