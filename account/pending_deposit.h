// Pending deposits: how the front end puts an accepted deposit on file and
// how the programs settle the deposits on file, each exactly once through
// the journal of account/account_store.h.
//
// A deposit is credited only through its file: by the worker that the
// front end started for it, which gets the file's name and settles it when
// its delay ends, or by any program that starts after the deposit's due
// time. So no clock step, late start or folder that cannot be listed leads
// to a second credit. A deposit's file for an account that does not exist
// stays until the account has its file again (restored), and is set aside
// when the number is opened anew.
#ifndef ZELB_ACCOUNT_PENDING_DEPOSIT_H_
#define ZELB_ACCOUNT_PENDING_DEPOSIT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "account/account_store.h"
#include "account/owed_event.h"
#include "account/written_names.h"

namespace account {

enum class RecordResult {
  kRecorded,  // on disk; the file's name is given
  kTooLarge,  // the balance, the deposits still pending and this one would
              // pass the 32-bit range: nothing written
  kFailed,    // a deposit pending could not be read (or was set aside), the
              // folder could not be listed, the due moment falls before
              // 1970, or a write failed: nothing written
};

// Puts a new pending deposit of |amount| to the held |account| on file,
// falling due |delay_seconds| after it is written, complete and on disk
// before it returns, owing the log the event |entry| (its proof is set
// here), and gives its file's name in |name|. The balance on file and every
// deposit pending are counted, and the file written, in one hold of the
// account's lock, so that two front ends, on one machine or two, cannot
// both pass the count. After kFailed, |account|.status() tells the file
// failure behind it, if a file failed.
RecordResult RecordPendingDeposit(LockedAccount& account, OwedChange entry, int32_t amount,
                                  int64_t delay_seconds, std::string* name);

// What a program of the current edition (|program|, the front end or the
// worker) does first at its start, from one listing of the working folder
// (each look at it may cross a network): removes what killed runs of it
// left (RemoveStaleFiles); then, in one hold of each account's lock that
// has a deposit due at |now|, a credit cut short or events owed, finishes
// the credit, settles the events with |writer| (the front end's; the worker
// gives none) and credits the deposits due, once each. What fails on a file
// is told to the operator's log. Gives its listing where it found nothing
// to do, so that the listing still stands for the folder (the caller's own
// look at it); std::nullopt where it had work or could not list.
std::optional<std::vector<std::string>> StartUp(int64_t now, Program program,
                                                const OwedEventWriter* writer);

// Credits the pending deposit of the file |name| whatever its due time, if
// the file is still there: the worker's own deposit once its delay ended.
// Nothing happens if |name| is no deposit's name. A credit that fails on a
// file is told to the operator's log.
void SettleDeposit(const std::string& name);

}  // namespace account

#endif  // ZELB_ACCOUNT_PENDING_DEPOSIT_H_
