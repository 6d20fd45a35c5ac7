/*
 * Builds entries that OwedEntryFault believes and tries its rules from both sides. Entry makes a
 * believable change for a given proof; the first test passes these and their limits through, and
 * the second damages a fresh one per case and expects a fault. Since the damage starts from a
 * believed entry, a fault can only come from what the case changed.
 */
#include "account/owed_entry_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "account/account_file.h"

namespace account {
namespace {

constexpr int32_t kPass = 54321;

// An entry of account 12345 as the front end writes it, of each proof.
OwedChange Entry(OwedChange::Proof proof) {
  // Fields not set below keep their defaults: the state is kOpen, and the amount stays 0 for an
  // opening and an ad, as AmountFault demands.
  OwedChange change;
  change.id = "0123456789abcdef";
  change.account = 12345;
  change.date = "12/31/26";
  change.time = "23:59:59";
  change.proof = proof;
  change.before = Encrypt({12345, kPass, 5000});
  switch (proof) {
    case OwedChange::Proof::kOpening: change.action = kOpeningAction; break;
    case OwedChange::Proof::kNumbers:
      change.action = kWithdrawalAction;
      change.amount = 77;
      // 5000 before and 4923 after differ by the amount, 77.
      change.after = Encrypt({12345, kPass, 5000 - 77});
      break;
    case OwedChange::Proof::kAd:
      change.action = kAdAction;
      // 5000 before and 4000 after differ by kAdPrice. The amount stays 0, because an ad's price
      // shows only in its numbers.
      change.after = Encrypt({12345, kPass, 5000 - kAdPrice});
      change.ad = "an ad\n";
      change.replaced = kNoAd;
      break;
    case OwedChange::Proof::kDeposit:
      change.action = kDepositAction;
      change.amount = 100;
      change.deposit = "12345.pending-100-0";
      break;
  }
  return change;
}

TEST(OwedEntryCheckTest, EntriesAsTheFrontEndWritesThemAreBelieved) {
  for (const auto proof : {OwedChange::Proof::kOpening, OwedChange::Proof::kNumbers,
                           OwedChange::Proof::kAd, OwedChange::Proof::kDeposit}) {
    // The cast is there because an enum class has no stream output of its own.
    EXPECT_EQ(OwedEntryFault(Entry(proof), "12345"), std::nullopt) << static_cast<int>(proof);
  }
  // The extremes that a front end can write.
  OwedChange all = Entry(OwedChange::Proof::kNumbers);
  // An amount equal to the "before" balance is the upper limit: 5000 - 0 is still 5000.
  all.amount = 5000;
  all.after = Encrypt({12345, kPass, 0});
  EXPECT_EQ(OwedEntryFault(all, "12345"), std::nullopt);
  OwedChange nothing = Entry(OwedChange::Proof::kNumbers);
  nothing.amount = 0;
  // Equal numbers are right for an amount of 0; the same numbers with an amount of 77 are a fault
  // in the next test.
  nothing.after = nothing.before;
  EXPECT_EQ(OwedEntryFault(nothing, "12345"), std::nullopt);
  OwedChange largest = Entry(OwedChange::Proof::kDeposit);
  // The largest int32_t; AmountFault sets no upper limit for a deposit.
  largest.amount = 2147483647;
  EXPECT_EQ(OwedEntryFault(largest, "12345"), std::nullopt);
  OwedChange undo = Entry(OwedChange::Proof::kAd);
  undo.state = OwedChange::State::kUndo;
  EXPECT_EQ(OwedEntryFault(undo, "12345"), std::nullopt);
  // A leading zero of the file's name is no other account.
  OwedChange small = Entry(OwedChange::Proof::kOpening);
  small.account = 42;
  EXPECT_EQ(OwedEntryFault(small, "00042"), std::nullopt);
}

TEST(OwedEntryCheckTest, AnEntryThatNoProgramWritesIsNotBelieved) {
  using Proof = OwedChange::Proof;
  // Each craft changes a believed entry in place. Where a case is about one rule, its other fields
  // must go on agreeing, or another check would answer first.
  const struct {
    const char* what;
    Proof proof;
    std::function<void(OwedChange&)> craft;
  } cases[] = {
      {"an ad whose before is $1,000,500 on a $5000 account", Proof::kAd,
       [](OwedChange& c) {
         // The balances differ by 995500 instead of the price of 1000, although the one after
         // looks ordinary.
         c.before = Encrypt({12345, kPass, 1000500});
         c.after = Encrypt({12345, kPass, 5000});
       }},
      {"an entry of 22222 in the file of 12345", Proof::kNumbers,
       [](OwedChange& c) { c.account = 22222; }},
      {"a withdrawal whose numbers do not move", Proof::kNumbers,
       [](OwedChange& c) { c.after = c.before; }},
      {"an amount of -5", Proof::kNumbers,
       [](OwedChange& c) {
         // 5000 - 5005 is -5, so the numbers agree with the amount and only the test for a
         // negative amount is left to object.
         c.amount = -5;
         c.after = Encrypt({12345, kPass, 5005});
       }},
      {"a date of markup", Proof::kNumbers, [](OwedChange& c) { c.date = "<b>x</b>"; }},
      {"a time of letters", Proof::kOpening, [](OwedChange& c) { c.time = "ab:cd:ef"; }},
      {"a date without its slashes", Proof::kOpening, [](OwedChange& c) { c.date = "12-31-26"; }},
      {"a withdrawal of more than the balance", Proof::kNumbers,
       [](OwedChange& c) {
         // 5000 - (-1000) is 6000, so again the numbers agree and only the comparison with the
         // balance is left.
         c.amount = 6000;
         c.after = Encrypt({12345, kPass, -1000});
       }},
      {"a withdrawal's action on an ad", Proof::kAd,
       [](OwedChange& c) { c.action = kWithdrawalAction; }},
      {"an opening shown as a deposit", Proof::kOpening,
       [](OwedChange& c) { c.action = kDepositAction; }},
      {"an ad of an amount", Proof::kAd, [](OwedChange& c) { c.amount = 5; }},
      {"an ad cheaper than its price", Proof::kAd,
       [](OwedChange& c) {
         // The balance falls by 500, half the price.
         c.after = Encrypt({12345, kPass, 4500});
       }},
      {"numbers of another password", Proof::kNumbers,
       [](OwedChange& c) {
         // The balance still falls by 77, so the fault has to come from comparing the stored Pass
         // values.
         c.after = Encrypt({12345, 11111, 5000 - 77});
       }},
      {"an opening of an amount", Proof::kOpening, [](OwedChange& c) { c.amount = 10; }},
      {"a negative deposit", Proof::kDeposit, [](OwedChange& c) { c.amount = -1; }},
      {"a deposit of another account", Proof::kDeposit,
       [](OwedChange& c) { c.deposit = "22222.pending-100-0"; }},
      {"an id of upper-case digits", Proof::kOpening,
       [](OwedChange& c) { c.id = "0123456789ABCDEF"; }},
      {"a short id", Proof::kOpening, [](OwedChange& c) { c.id = "0123"; }},
      {"a withdrawal marked to be undone", Proof::kNumbers,
       [](OwedChange& c) { c.state = OwedChange::State::kUndo; }},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so that one case's damage does not reach the next.
    OwedChange change = Entry(c.proof);
    c.craft(change);
    // Only the presence of a fault is checked, not its text.
    EXPECT_NE(OwedEntryFault(change, "12345"), std::nullopt) << c.what;
  }
}

}  // namespace
}  // namespace account
