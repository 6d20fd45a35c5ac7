// The check that an entry of "<acc>.owed" (account/owed_event.h) passes
// before a holder of the account believes it: the folder is the operator's,
// and a line that no program of the system wrote must neither move money
// nor reach the page.
#ifndef ZELB_ACCOUNT_OWED_ENTRY_CHECK_H_
#define ZELB_ACCOUNT_OWED_ENTRY_CHECK_H_

#include <optional>
#include <string>

#include "account/owed_event.h"

namespace account {

// Why the entry |change|, found in the file of account |acc|, is not to be
// believed; std::nullopt if it is. It is believed only when all of these
// hold: its account is |acc|'s; its action is its proof's; its numbers (a
// withdrawal's, an ad's) keep the account number and password and differ
// by exactly its amount or the ad's price; its amount is 0 for an opening
// or an ad, from 0 to the "before" balance for a withdrawal, and not
// negative for a deposit, whose pending deposit is |acc|'s own; its id is
// 16 lowercase hexadecimal digits; its date is MM/DD/YY and its time
// HH:MM:SS, in digits; only an ad's entry is ever marked to be undone.
std::optional<std::string> OwedEntryFault(const OwedChange& change, const std::string& acc);

}  // namespace account

#endif  // ZELB_ACCOUNT_OWED_ENTRY_CHECK_H_
