#include "testing/account_fixture.h"

#include <filesystem>

#include "account/account_file.h"
#include "platform/file.h"
#include "testing/temp_dir.h"
#include "text/number_text.h"

void WriteAccount(const std::string& acc, int32_t pass, int32_t balance) {
  testing_support::WriteFileText(
      account::AccountFileName(acc),
      account::FormatAccountFile(account::Encrypt({digitValue(acc), pass, balance})));
}

std::optional<int32_t> BalanceOnFile(const std::string& acc, int32_t pass) {
  const std::optional<account::AccountNumbers> stored = account::ReadAccountFile(acc);
  if (!stored) return std::nullopt;
  // The password is not checked here; another one than the account was written with does not give
  // std::nullopt.
  return account::Decrypt(*stored, pass).Balance;
}

void WriteTestAccount(int32_t balance) { WriteAccount("12345", kTestPass, balance); }

int32_t TestAccountBalance() { return BalanceOnFile("12345", kTestPass).value_or(-1); }

account::PendingDeposit ApplyingDeposit(int32_t before_balance, int32_t amount) {
  constexpr int32_t kPass = kTestPass;
  account::PendingDeposit deposit;
  deposit.state = account::PendingDeposit::State::kApplying;
  deposit.acc = "12345";
  deposit.amount = amount;
  deposit.due = 100;
  deposit.pass_enc = kPass ^ account::kMask;
  // For a balance of 100 and an amount of 500 the two images hold 100 and 600. The sum must fit in
  // int32_t.
  deposit.before = account::Encrypt({12345, kPass, before_balance});
  deposit.after = account::Encrypt({12345, kPass, before_balance + amount});
  return deposit;
}

std::set<std::string> FolderNames() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.insert(entry.path().filename().string());
  }
  names.erase(platform::kLockFileName);
  return names;
}

// Both callbacks hold this object's address, so it must stay in place for as long as the writer is
// used.
EventsKept::EventsKept() {
  writer.write = [this](account::OwedChange& change, platform::FolderLock*,
                        const std::function<platform::Status(bool again)>& keep) {
    if (!writable) return account::EventWrite::kOwed;
    // Once by its id, as the log's record of the events it wrote tells.
    for (const account::OwedChange& kept : written) {
      if (kept.id == change.id) return account::EventWrite::kOnPage;
    }
    // Set before keep is called, so that keep can save it with the change: "1,0" for the first
    // event, "1,1" for the second. The event joins the list only if keep succeeds; otherwise it
    // stays owed and the next try gets the same number.
    change.event_record = "1," + std::to_string(written.size());
    if (!keep(false)) return account::EventWrite::kOwed;
    written.push_back(change);
    return account::EventWrite::kWritten;
  };
  using AdSettled = account::OwedEventWriter::AdSettled;
  writer.settle_ad = [this](const account::OwedChange& change) {
    if (!ad_readable) return AdSettled::kUndecided;
    switch (account::WhichAd(change, ad_file)) {
      case account::AdHeld::kEntrys: return AdSettled::kInPlace;
      case account::AdHeld::kReplaced:
        if (!ad_placed) return AdSettled::kUndecided;
        ad_file = change.ad;
        ads.push_back(change.ad);
        return AdSettled::kPlaced;
      case account::AdHeld::kLater: break;
    }
    // Reached only when the file holds a later ad, which is left alone; what remains to tell is
    // whether this change's event was written.
    for (const account::OwedChange& kept : written) {
      if (kept.id == change.id) return AdSettled::kLaterOnPage;
    }
    return AdSettled::kLaterNoEvent;
  };
}
