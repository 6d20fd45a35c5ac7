#include "account/owed_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"

namespace account {
namespace {

std::vector<OwedChange> Entries() {
  OwedChange withdrawal;
  withdrawal.id = "00ff00ff00ff00ff";
  withdrawal.account = 42;
  withdrawal.action = 2;
  withdrawal.amount = 300;
  withdrawal.date = "01/02/27";
  withdrawal.time = "03:04:05";
  withdrawal.before = {1, -2, 3};
  withdrawal.after = {4, 5, -6};
  OwedChange ad = withdrawal;
  ad.state = OwedChange::State::kMade;
  ad.proof = OwedChange::Proof::kAd;
  ad.ad = "=== two lines ===\n  with spaces, \xc3\xa9 and - \n";
  OwedChange opening = withdrawal;
  opening.proof = OwedChange::Proof::kOpening;
  OwedChange deposit = withdrawal;
  deposit.proof = OwedChange::Proof::kDeposit;
  deposit.deposit = "00042.pending-100-3";
  // Its event's record kept, as right before the event's write.
  deposit.event_record = "7,4997,4096,15088471868259737732,0,0";
  return {withdrawal, ad, opening, deposit};
}

TEST(OwedEventTest, EntriesReadBackAsWrittenWithEitherLineEnd) {
  const std::string text = FormatOwedChanges(Entries());
  for (const std::string& stored : {text, platform::WithLineEnds(text, platform::LineEnd::kCrLf)}) {
    const auto parsed = ParseOwedChanges(stored);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 4u);
    EXPECT_EQ((*parsed)[1].ad, Entries()[1].ad);
    EXPECT_EQ((*parsed)[0].after, Entries()[0].after);
    EXPECT_EQ((*parsed)[0].event_record, "");
    EXPECT_EQ((*parsed)[3].event_record, Entries()[3].event_record);
    EXPECT_EQ(FormatOwedChanges(*parsed), text);
  }
  EXPECT_EQ(ParseOwedChanges("")->size(), 0u);
}

TEST(OwedEventTest, AnythingElseIsNoList) {
  const std::string line = FormatOwedChanges({Entries()[0]});
  const std::string bad[] = {
      line.substr(0, line.size() - 1),           // cut short
      line.substr(0, line.size() - 3) + "\n",    // a number short
      "done" + line.substr(4),                   // no state
      line.substr(0, line.size() - 1) + " 7\n",  // more than it holds
      "open x 1 2 3 d t deposit ../1.pending-1-0\n",
      "open x 1 2 3 d t ad 1 2 3 4 5 6 abc\n",  // half a byte of hex
      "open x 1 2 3 d t withdrawal\n",
      line.substr(0, line.size() - 1) + " record\n",      // a record word without its record
      line.substr(0, line.size() - 1) + " record 1;2\n",  // not digits and commas
      line.substr(0, line.size() - 1) + " record 1 2\n",  // more after it
  };
  for (const std::string& text : bad) EXPECT_FALSE(ParseOwedChanges(text)) << text;
}

}  // namespace
}  // namespace account
