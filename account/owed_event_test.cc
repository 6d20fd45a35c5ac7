/*
 * Checks that entries survive a trip through the text form, that malformed text is refused, and
 * that WhichAd tells ads apart with and without a kept digest. Entries supplies the samples for
 * the first two tests, which rely on the order in which it returns them.
 */
#include "account/owed_event.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace account {
namespace {

// The samples are copies of the withdrawal with a few fields changed, so their action and amount
// need not suit their proof. Parsing does not compare them; OwedEntryFault would.
std::vector<OwedChange> Entries() {
  OwedChange withdrawal;
  withdrawal.id = "00ff00ff00ff00ff";
  withdrawal.account = 42;
  withdrawal.action = 2;
  withdrawal.amount = 300;
  withdrawal.date = "01/02/27";
  withdrawal.time = "03:04:05";
  // Negative values show that signs survive, as stored numbers may have them.
  withdrawal.before = {1, -2, 3};
  withdrawal.after = {4, 5, -6};
  OwedChange ad = withdrawal;
  ad.state = OwedChange::State::kMade;
  ad.proof = OwedChange::Proof::kAd;
  // Line ends, runs of spaces and bytes above 0x7F would be lost or split if the ad were not
  // written in hexadecimal.
  ad.ad = "=== two lines ===\n  with spaces, \xc3\xa9 and - \n";
  ad.replaced = AdDigest(std::string("the ad before\n"));
  OwedChange opening = withdrawal;
  opening.proof = OwedChange::Proof::kOpening;
  OwedChange undo = ad;
  undo.state = OwedChange::State::kUndo;
  undo.replaced = kNoAd;
  OwedChange deposit = withdrawal;
  deposit.proof = OwedChange::Proof::kDeposit;
  deposit.deposit = "00042.pending-100-3";
  // Its event's record kept, as right before the event's write.
  deposit.event_record = "7,4997,4096,15088471868259737732,0,0";
  // The tests pick entries by index: 0 withdrawal, 1 ad, 2 opening, 3 deposit, 4 undo.
  return {withdrawal, ad, opening, deposit, undo};
}

TEST(OwedEventTest, EntriesReadBackAsWrittenWithEitherLineEnd) {
  const std::string text = FormatOwedChanges(Entries());
  for (const std::string& stored : {text, platform::WithLineEnds(text, platform::LineEnd::kCrLf)}) {
    const auto parsed = ParseOwedChanges(stored);
    // Stops the test here, since the lines below look into the list.
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 5u);
    EXPECT_EQ((*parsed)[1].ad, Entries()[1].ad);
    EXPECT_EQ((*parsed)[1].replaced, Entries()[1].replaced);
    EXPECT_EQ((*parsed)[4].state, OwedChange::State::kUndo);
    EXPECT_EQ((*parsed)[0].after, Entries()[0].after);
    EXPECT_EQ((*parsed)[0].event_record, "");
    EXPECT_EQ((*parsed)[3].event_record, Entries()[3].event_record);
    // Formatting again compares the written fields not checked one by one. It gives LF line ends
    // even where the text read had CR LF.
    EXPECT_EQ(FormatOwedChanges(*parsed), text);
  }
  // An empty text is a list without entries, not a failure.
  EXPECT_EQ(ParseOwedChanges("")->size(), 0u);
}

TEST(OwedEventTest, AnythingElseIsNoList) {
  // A good line to damage. The handwritten ones below use "x", "d" and "t" for id, date and time,
  // which parsing accepts, so the refusal comes from what follows them.
  const std::string line = FormatOwedChanges({Entries()[0]});
  const std::string bad[] = {
      line.substr(0, line.size() - 1),           // cut short
      line.substr(0, line.size() - 3) + "\n",    // a number short
      "done" + line.substr(4),                   // no state
      line.substr(0, line.size() - 1) + " 7\n",  // more than it holds
      "open x 1 2 3 d t deposit ../1.pending-1-0\n",
      "open x 1 2 3 d t ad 1 2 3 4 5 6 abc\n",      // half a byte of hex
      "open x 1 2 3 d t ad 1 2 3 4 5 6 61 0123\n",  // a digest cut short
      "open x 1 2 3 d t ad 1 2 3 4 5 6 61 none 7\n",
      "open x 1 2 3 d t withdrawal\n",
      line.substr(0, line.size() - 1) + " record\n",      // a record word without its record
      line.substr(0, line.size() - 1) + " record 1;2\n",  // not digits and commas
      line.substr(0, line.size() - 1) + " record 1 2\n",  // more after it
  };
  for (const std::string& text : bad) EXPECT_FALSE(ParseOwedChanges(text)) << text;
}

// An ad entry as written before the digest was kept still reads, and
// tells no replaced ad from a later one.
TEST(OwedEventTest, AnAdEntryWithoutItsDigestTakesEveryOtherAdForALaterOne) {
  // The line ends at the ad's text, so |replaced| stays empty; "6161" is the hexadecimal of "aa".
  const auto parsed = ParseOwedChanges("open x 1 5 0 d t ad 1 2 3 4 5 6 6161\n");
  ASSERT_TRUE(parsed);
  const OwedChange& old = (*parsed)[0];
  EXPECT_EQ(old.ad, "aa");
  EXPECT_EQ(WhichAd(old, std::string("aa")), AdHeld::kEntrys);
  EXPECT_EQ(WhichAd(old, std::string("b")), AdHeld::kLater);
  // With no digest kept, even a missing ad file does not count as the replaced state.
  EXPECT_EQ(WhichAd(old, std::nullopt), AdHeld::kLater);
  OwedChange kept = old;
  kept.replaced = AdDigest(std::string("b"));
  EXPECT_EQ(WhichAd(kept, std::string("b")), AdHeld::kReplaced);
  EXPECT_EQ(WhichAd(kept, std::string("c")), AdHeld::kLater);
  // The digest of "b" says there was an ad before, so no ad at all is neither the entry's nor the
  // replaced one.
  EXPECT_EQ(WhichAd(kept, std::nullopt), AdHeld::kLater);
  kept.replaced = kNoAd;
  // Here "none" is what AdDigest gives for a missing ad, so the ad file is as it was before the
  // purchase.
  EXPECT_EQ(WhichAd(kept, std::nullopt), AdHeld::kReplaced);
  EXPECT_EQ(WhichAd(kept, std::string("b")), AdHeld::kLater);
}

}  // namespace
}  // namespace account
