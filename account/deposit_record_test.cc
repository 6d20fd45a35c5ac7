/*
 * Checks that records survive parsing and formatting, that near misses of a record, a credit or a
 * file name are refused, and that the good form beside them is accepted. The refusals are tables
 * of cases, each printed on failure. The applying records come from the fixture's ApplyingDeposit,
 * called with a balance of 5000 and an amount of 100, and are then altered.
 */
#include "account/deposit_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "testing/account_fixture.h"

namespace account {
namespace {

constexpr int32_t kPass = 54321;

TEST(DepositRecordTest, ParsesWholeRecordsWithEitherLineEnd) {
  PendingDeposit credit = ApplyingDeposit(5000, 100);
  // The name must carry the record's own account and due moment, or the parser would refuse the
  // whole record.
  credit.name = "12345.pending-100-4";
  const std::string with_name = FormatPendingDeposit(credit);
  const std::string good = FormatPendingDeposit(ApplyingDeposit(5000, 100));
  for (const std::string& record : {good, with_name}) {
    for (const std::string& text :
         {record, platform::WithLineEnds(record, platform::LineEnd::kCrLf)}) {
      const auto parsed = ParsePendingDeposit(text);
      ASSERT_TRUE(parsed);
      // Compared with the LF text even when CR LF was parsed, so a CR left in a field would show
      // here.
      EXPECT_EQ(FormatPendingDeposit(*parsed), record);
    }
  }
  EXPECT_EQ(ParsePendingDeposit(with_name)->name, credit.name);
  // Among these are a record of six lines, an empty due moment and an applying record without its
  // numbers. The last three add lines to a record that parses by itself, so only the addition can
  // be the reason for refusal.
  const std::string bad_texts[] = {
      "",
      good.substr(0, good.size() - 1),  // cut short
      "pending\n12345\n100\n1000\n1\n1 2 3\n",
      "pending\n12345\n1x0\n1000\n1\n",
      "pending\n12345\n99999999999\n1000\n1\n",  // out of range
      "pending\n123456\n100\n1000\n1\n",
      "pending\n12345\n100\n\n1\n",
      "applying\n12345\n100\n1000\n1\n",
      "done\n12345\n1\n1\n1\n",
      "pending\r\r\n12345\n100\n1000\n1\n",
      good + "54321.pending-100-0\n",  // another account's deposit
      good + "12345.pending-101-0\n",  // due at another moment
      good + "12345.pending-100-0\nmore\n",
  };
  for (const std::string& bad : bad_texts) {
    EXPECT_FALSE(ParsePendingDeposit(bad)) << bad;
  }
}

TEST(DepositRecordTest, OnlyACreditOfItsOwnAmountAddsUp) {
  // The unaltered credit has to pass, or the refusals below would prove nothing.
  EXPECT_TRUE(CreditAddsUp(ApplyingDeposit(5000, 100)));
  const struct {
    const char* name;
    void (*change)(PendingDeposit*);
  } cases[] = {
      {"a balance raised by more",
       [](PendingDeposit* d) {
         // 5000 + 100 should give 5100; this balance is far above it.
         d->after = Encrypt({12345, kPass, 1000005000});
       }},
      {"a balance lowered",
       [](PendingDeposit* d) {
         // 4900 is the amount taken off instead of added.
         d->after = Encrypt({12345, kPass, 4900});
       }},
      {"another password after",
       [](PendingDeposit* d) {
         d->after = Encrypt({12345, 11111, 5100});
       }},
      {"another account number after",
       [](PendingDeposit* d) {
         d->after = Encrypt({12346, kPass, 5100});
       }},
      {"the deposit's password not the account's",
       [](PendingDeposit* d) {
         // Only the deposit's copy of the password changes. The numbers before and after still
         // agree, so the comparison with |before| has to refuse it.
         d->pass_enc = Encrypt({0, 11111, 0}).Pass;
       }},
      {"a negative amount", [](PendingDeposit* d) { *d = ApplyingDeposit(5000, -100); }},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that no change carries over to the next.
    PendingDeposit deposit = ApplyingDeposit(5000, 100);
    c.change(&deposit);
    EXPECT_FALSE(CreditAddsUp(deposit)) << c.name;
  }
}

TEST(DepositRecordTest, NamesAreExactlyAnAccountTheDueMomentAndANumber) {
  const std::optional<DepositName> named = ParseDepositName("01234.pending-1797924651-12");
  ASSERT_TRUE(named);
  // The account is kept as text, so its leading zero survives.
  EXPECT_EQ(named->acc, "01234");
  EXPECT_EQ(named->due, 1797924651);
  EXPECT_EQ(FormatDepositName("01234", 1797924651, 12), "01234.pending-1797924651-12");
  // The names fail for different reasons: text after the last digits, a wrong account part, an
  // empty or missing number, or a due moment of twenty digits that doesn't fit 64 bits.
  for (const char* name :
       {"12345.pending-100-0.new", "12345.pending-100-0.damaged", "123456.pending-100-0",
        "12a45.pending-100-0", "../1.pending-100-0", "12345.pending-100-", "12345.pending--100-0",
        "12345.pending-100", "12345.pending-1x0-0", "12345.pending-100-0 ", "x/12345.pending-1-0",
        "12345.pending-99999999999999999999-0", ".pending-100-0"}) {
    EXPECT_FALSE(ParseDepositName(name)) << name;
  }
  // A path in front makes ParseDepositName refuse a name, yet the text still holds the mark.
  EXPECT_TRUE(NamesDeposit("../12345.pending-1-0"));
  EXPECT_FALSE(NamesDeposit("54321"));
}

}  // namespace
}  // namespace account
