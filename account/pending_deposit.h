// Pending deposits: the journal that keeps an accepted deposit on disk from
// the moment the front end accepts it until it is credited, and credits it
// exactly once, whatever program or machine stops on the way.
//
// Each deposit is a file of its own in the working folder, named
// "<account>.pending-<due>-<n>" (account as typed, the moment it falls due in
// seconds since 1970, a number that makes the name new), mode 0600. It holds
// text lines: the state ("pending", or "applying" once its credit has
// begun), the account, the amount, the due moment and the account's password
// as the account file stores it, never in the clear. An "applying" file adds
// the account file's three numbers before and after the credit, one line
// each.
//
// Every change of a deposit's state, and every credit, is made under the
// lock of the account file, and every program that takes that lock first
// finishes any credit that was interrupted (ResolveDeposits): an account
// that still holds the "before" numbers gets the "after" ones, one that
// holds the "after" numbers is done; then the file goes.
#ifndef ZELB_ACCOUNT_PENDING_DEPOSIT_H_
#define ZELB_ACCOUNT_PENDING_DEPOSIT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_file.h"
#include "platform/file.h"

namespace account {

struct PendingDeposit {
  enum class State { kPending, kApplying };
  State state = State::kPending;
  std::string acc;         // account as typed
  int32_t amount = 0;
  int64_t due = 0;         // seconds since 1970
  int32_t pass_enc = 0;    // the password as the account file stores it
  AccountNumbers before;    // kApplying only: the account file's numbers
  AccountNumbers after;     // before and after the credit
};

std::string FormatPendingDeposit(const PendingDeposit& deposit);
// std::nullopt if |text| is not a pending deposit's file.
std::optional<PendingDeposit> ParsePendingDeposit(std::string_view text);

// Writes a new pending deposit of |amount| to |acc|, whose password is
// |pass|, falling due at |due|: complete and on disk before it returns, or
// not at all. False if |acc| is no account value or the file could not be
// written.
bool RecordPendingDeposit(const std::string& acc, int32_t pass, int32_t amount, int64_t due);

// Whether a pending deposit of |amount| to |acc| falls due between |from|
// and |to|, both included: how a worker knows that the front end started it
// for a deposit on file.
bool HasPendingDeposit(const std::string& acc, int32_t amount, int64_t from, int64_t to);

// Credits every pending deposit that falls due at |now| or earlier, once
// each, and finishes every interrupted credit. A deposit whose password is
// not the account's, or whose credit would leave the 32-bit range, goes
// without a credit, as the worker would refuse it. A deposit whose account
// file cannot be read or written stays for the next call. Also removes the
// temporary files of deposits that were never written.
void SettleDueDeposits(int64_t now);

// Finishes the interrupted credits to the account held in |account|. False
// if a credit could not be finished: the account file must then be left as
// it is.
bool ResolveDeposits(LockedAccount& account);

}  // namespace account

#endif  // ZELB_ACCOUNT_PENDING_DEPOSIT_H_
