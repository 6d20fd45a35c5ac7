#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "htmllog/activity_log.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/operator_log.h"
#include "screens/answer.h"
#include "screens/banner.h"
#include "screens/not_completed.h"
#include "teller/account_charge.h"
#include "teller/ad_text.h"
#include "teller/bank.h"
#include "teller/owed_events.h"
#include "text/number_text.h"

namespace {

using account::kAdPrice;
// The longest ad file whose digest a purchase keeps; a longer one is told
// from the entry's ad by its length.
constexpr uint64_t kMaxAdSize = 1 << 20;
// The width a line is centred in; announced, not enforced.
constexpr int kAdWidth = 40;
// The most characters a line keeps: the banner shows it to every later
// customer, and the purchase's entry in the events owed holds it.
constexpr size_t kMaxAdLine = 1000;

// |line| preceded by the spaces that centre it in kAdWidth; a line as wide
// or wider stays as it is.
std::string Centred(const std::string& line) {
  const int spaces = (kAdWidth - static_cast<int>(line.size())) / 2;
  return std::string(spaces > 0 ? spaces : 0, ' ') + line;
}

// The next input line as an ad line: without terminal controls, since the
// banner sends it to every later customer's screen as it is written, and
// cut to kMaxAdLine characters.
std::string ReadAdLine() {
  return FirstCharacters(WithoutControls(platform::ReadLine(), platform::kConsoleText), kMaxAdLine,
                         platform::kConsoleText);
}

std::string AdFileText(const std::string& first, const std::string& second) {
  return "========================================\n" + Centred(first) + "\n" + Centred(second) +
         "\n" + "====================================yAd=\n";
}

enum class AdOutcome { kPlaced, kNotCovered, kFailed, kFinishedLater };

// The digest of the ad that a purchase replaces (account::AdDigest), read
// under the folder lock; "" where it cannot be read, so that recovery takes
// any ad but the purchase's own for a later one.
std::string ReplacedDigest() {
  std::string text;
  switch (platform::ReadFile(kAdFileName, kMaxAdSize, &text, /*text=*/true)) {
    case platform::ReadResult::kMissing: return account::AdDigest(std::nullopt);
    case platform::ReadResult::kRead: return account::AdDigest(text);
    case platform::ReadResult::kUnreadable: break;
  }
  return "";
}

// Writes the ad under its temporary name, charges the price on the balance
// on file (so that a deposit settled since the sign-in counts and is kept),
// renames the ad into place and logs the Approved purchase, in one hold of
// the account's lock and the folder lock. A program ended on the way leaves
// an entry of the events owed that holds the ad: the next holder of the
// account finishes the purchase, or gives the price back. |status| tells
// why kFailed; |charged| is set where the price stays charged after all.
AdOutcome PlaceAd(Bank& bank, const std::string& text, platform::Status* status, bool* charged) {
  // In the one lock order: the account's lock, then the folder lock, which
  // guards the ad's temporary name.
  account::HoldFailure failure;
  const std::unique_ptr<account::LockedAccount> account =
      account::LockedAccount::Open(bank.Acc, &failure, &OwedEvents());
  if (!account) {
    *status = failure.status;
    return AdOutcome::kFailed;
  }
  platform::FolderLock lock;
  if (!lock.held()) {
    *status = lock.status();
    return AdOutcome::kFailed;
  }
  const account::AccountNumbers before = account->stored();
  const std::optional<account::AccountNumbers> after = Charged(bank, before, kAdPrice);
  if (!after) {
    TakeBalance(bank, before);
    return AdOutcome::kNotCovered;
  }
  const std::unique_ptr<platform::Replacement> ad =
      platform::Replacement::Write(lock, kAdFileName, text, platform::Access::kShared, status);
  if (!ad) return AdOutcome::kFailed;
  account::OwedChange entry = account->NewChange(digitValue(bank.Acc), kLogAd, 0);
  entry.proof = account::OwedChange::Proof::kAd;
  entry.before = before;
  entry.after = *after;
  entry.ad = text;
  entry.replaced = ReplacedDigest();
  const auto made = account->MakeChange(
      entry,
      [&] {
        *status = account->Write(*after);
        if (!status->ok()) return false;
        *status = ad->Commit();
        if (status->ok()) return true;
        account->Write(before);  // no ad, so the price goes back
        return false;
      },
      &lock);
  if (made == account::LockedAccount::ChangeResult::kFailed) *status = account->status();
  if (made != account::LockedAccount::ChangeResult::kMade) {
    // A price still charged (marked to be given back, or left for the next
    // holder to finish) is never charged again by a new try.
    *charged = account->stored() != before;
    // Charged, and neither given back nor marked to be: the next holder puts
    // the ad in place.
    if (made == account::LockedAccount::ChangeResult::kLeftOpen) return AdOutcome::kFinishedLater;
    return AdOutcome::kFailed;
  }
  TakeBalance(bank, *after);
  return AdOutcome::kPlaced;
}

}  // namespace

void Bank::BuyAd() {
  platform::RunCommand(Cls);
  yAd();
  std::string first_line;
  std::string second_line;
  CheckAccess();
  std::cout << "This will cost you $" << kAdPrice << " (Y/N)\n";
  if (!ReadYes()) {
    std::cout << "Thank you! Come back here later\n";
    return;
  }
  const char kNotEnough[] = "Sorry, You don't have enough money.\n";
  // The balance just read at sign-in; the charge checks it again on file.
  if (Balance < kAdPrice) {
    std::cout << kNotEnough;
    WriteLog(digitValue(Acc), kLogAd, 0, kLogRejected, BgImage);
    return;
  }
  std::cout << "Please input your first line of ad (MAX=40):";
  platform::ReadLine();  // the rest of the answer's line
  first_line = ReadAdLine();
  std::cout << "\n";
  std::cout << "Please input your second line of ad (MAX=40):";
  second_line = ReadAdLine();
  std::cout << "\n";
  // A lock file that lost its name refuses the hold before its change: the
  // hold is made again under locks taken anew.
  platform::Status status;
  const AdOutcome outcome = platform::TryWhileLockFileLost(
      [&](platform::Status* failure, bool* charged) {
        return PlaceAd(*this, AdFileText(first_line, second_line), failure, charged);
      },
      &status);
  if (outcome == AdOutcome::kFailed || outcome == AdOutcome::kFinishedLater) {
    platform::Report(status);
  }
  if (outcome == AdOutcome::kFinishedLater) {
    // Its event is owed, and written by the holder that finishes it.
    std::cout << kFinishedLater;
    return;
  }
  if (outcome != AdOutcome::kPlaced) {
    std::cout << (outcome == AdOutcome::kNotCovered ? kNotEnough : kNotCompleted);
    WriteLog(digitValue(Acc), kLogAd, 0, kLogRejected, BgImage);
    return;
  }
  std::cout << "Thank you! Your ad will show up in a minute.\n";
  platform::RunCommand("pause");
  platform::RunCommand(Cls);
}
