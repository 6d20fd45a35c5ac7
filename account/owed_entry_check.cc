/*
 * Tests one parsed entry against the account whose file it was found in and returns the text of
 * the first fault met, or std::nullopt. OwedEntryFault checks what does not depend on the amount,
 * then hands over to AmountFault, which judges the amount by proof and passes withdrawals and ads
 * on to NumbersFault. Nothing is kept between calls, and the entry is not changed.
 */
#include "account/owed_entry_check.h"

#include <cctype>
#include <cstdint>
#include <string_view>

#include "account/account_file.h"
#include "account/deposit_record.h"
#include "text/number_text.h"

namespace account {
namespace {

// Whether |text| has the shape of |pattern|, where each '9' stands for a
// decimal digit and any other character for itself.
bool Shaped(const std::string& text, std::string_view pattern) {
  // Equal lengths keep pattern[i] in range in the loop below.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast is needed because std::isdigit is undefined for a negative char.
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

bool IsId(const std::string& id) {
  return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

int32_t ActionOf(OwedChange::Proof proof) {
  switch (proof) {
    case OwedChange::Proof::kOpening: return kOpeningAction;
    case OwedChange::Proof::kNumbers: return kWithdrawalAction;
    case OwedChange::Proof::kAd: return kAdAction;
    case OwedChange::Proof::kDeposit: return kDepositAction;
  }
  // Reached for a value outside the enum. AmountFault rejects such a proof even if the entry's
  // action is -1 too.
  return -1;
}

int64_t BalanceOf(const AccountNumbers& stored) {
  // The password is worked out from the stored Pass itself, so no caller has to supply it. The
  // 64-bit result makes the subtraction in NumbersFault a 64-bit one.
  return Decrypt(stored, stored.Pass ^ kMask).Balance;
}

// Why the numbers of a withdrawal or an ad do not stand for a change of
// |taken| dollars off the balance.
std::optional<std::string> NumbersFault(const OwedChange& change, int64_t taken) {
  if (change.before.AccNum != change.after.AccNum || change.before.Pass != change.after.Pass) {
    return "its numbers are of two accounts";
  }
  if (BalanceOf(change.before) - BalanceOf(change.after) != taken) {
    return "its numbers differ by another amount";
  }
  return std::nullopt;
}

std::optional<std::string> AmountFault(const OwedChange& change) {
  switch (change.proof) {
    case OwedChange::Proof::kOpening:
      if (change.amount != 0) return "an opening of an amount";
      return std::nullopt;
    case OwedChange::Proof::kAd:
      if (change.amount != 0) return "an ad of an amount";
      return NumbersFault(change, kAdPrice);
    case OwedChange::Proof::kNumbers:
      // NumbersFault alone would let these through: with 5000 before, an amount of 6000 matches an
      // after of -1000, and -5 matches 5005.
      if (change.amount < 0 || change.amount > BalanceOf(change.before)) {
        return "a withdrawal of more than the balance, or less than nothing";
      }
      return NumbersFault(change, change.amount);
    case OwedChange::Proof::kDeposit:
      if (change.amount < 0) return "a deposit of less than nothing";
      return std::nullopt;
  }
  return "an unknown proof";
}

}  // namespace

std::optional<std::string> OwedEntryFault(const OwedChange& change, const std::string& acc) {
  // Compares values, so the file of "00042" fits account 42. The account in a deposit's name is
  // compared with |acc| itself below.
  if (change.account != digitValue(acc)) return "an entry of another account";
  if (change.action != ActionOf(change.proof)) return "its action is not its proof's";
  if (change.proof == OwedChange::Proof::kDeposit) {
    const std::optional<DepositName> named = ParseDepositName(change.deposit);
    if (!named || named->acc != acc) return "a deposit of another account";
  }
  if (!IsId(change.id)) return "an id that no program writes";
  if (!Shaped(change.date, "99/99/99") || !Shaped(change.time, "99:99:99")) {
    return "a date or time that no program writes";
  }
  if (change.state == OwedChange::State::kUndo && change.proof != OwedChange::Proof::kAd) {
    return "only an ad's price is undone";
  }
  return AmountFault(change);
}

}  // namespace account
