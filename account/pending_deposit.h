// Pending deposits: how the front end puts an accepted deposit on file and
// how the programs settle the deposits on file, each exactly once through
// the journal of account/account_store.h.
//
// A deposit is credited only through its file: by the worker that the
// front end started for it, which gets the file's name and settles it when
// its delay ends, or by any program that starts after the deposit's due
// time. So no clock step, late start or folder that cannot be listed leads
// to a second credit. A deposit's file for an account that does not exist
// stays until the account exists.
#ifndef ZELB_ACCOUNT_PENDING_DEPOSIT_H_
#define ZELB_ACCOUNT_PENDING_DEPOSIT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace account {

enum class RecordResult {
  kRecorded,  // on disk; the file's name is given
  kTooLarge,  // the balance, the deposits still pending and this one would
              // pass the 32-bit range: nothing written
  kFailed,    // no account, no lock, a folder that cannot be listed (the
              // deposits pending cannot be counted) or a failed write
};

// Puts a new pending deposit of |amount| to |acc| on file, falling due
// |delay_seconds| after it is written, complete and on disk before it
// returns, and gives its file's name in |name|. The balance on file and the
// deposits pending are counted, and the file written, in one hold of the
// account's lock, so that two front ends, on one machine or two, cannot
// both pass the count.
RecordResult RecordPendingDeposit(const std::string& acc, int32_t amount, int64_t delay_seconds,
                                  std::string* name);

// Credits every pending deposit that falls due at |now| or earlier, once
// each, under one hold of each account's lock (which finishes the
// interrupted credits first). A deposit whose account file cannot be read
// or written stays for the next call.
void SettleDueDeposits(int64_t now);

// What a program of the current edition does first at its start, from one
// listing of the working folder (each look at it may cross a network):
// removes the temporary files that killed programs left, of the account
// files, the deposits and |folder_files| (the files under the folder lock
// that the program writes), then settles the deposits due at |now|.
void StartUp(int64_t now, std::vector<std::string> folder_files);

// Credits the pending deposit of the file |name| whatever its due time, if
// the file is still there: the worker's own deposit once its delay ended.
// Nothing happens if |name| is no deposit's name.
void SettleDeposit(const std::string& name);

}  // namespace account

#endif  // ZELB_ACCOUNT_PENDING_DEPOSIT_H_
