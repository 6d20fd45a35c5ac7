// The record of a pending deposit: the file that keeps an accepted deposit
// on disk from the moment the front end accepts it until it is credited.
//
// Each deposit is a file of its own in the working folder, named
// "<account>.pending-<due>-<n>" (account as typed, the moment it falls due in
// seconds since 1970, a number that makes the name new), mode 0600. It holds
// text lines, ended by LF or CR LF as each platform writes them: the state
// ("pending"), the account, the amount, the due moment and the account's
// password as the account file stores it, never in the clear.
//
// A credit that has begun is an "applying" record at the account's credit
// name "<account>.credit": the same lines, then the account file's three
// numbers before and after the credit, one line each, and the name of the
// deposit's file. An earlier version kept it at the deposit's own name,
// without that last line; such a record is still read.
#ifndef ZELB_ACCOUNT_DEPOSIT_RECORD_H_
#define ZELB_ACCOUNT_DEPOSIT_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_file.h"

namespace account {

struct PendingDeposit {
  enum class State { kPending, kApplying };
  State state = State::kPending;
  std::string acc;  // account as typed
  int32_t amount = 0;
  int64_t due = 0;        // seconds since 1970
  int32_t pass_enc = 0;   // the password as the account file stores it
  AccountNumbers before;  // kApplying only: the account file's numbers
  AccountNumbers after;   // before and after the credit,
  std::string name;       // and the deposit's file ("" in the earlier form)
};

std::string FormatPendingDeposit(const PendingDeposit& deposit);
// std::nullopt if |text| is not a pending deposit's record.
std::optional<PendingDeposit> ParsePendingDeposit(std::string_view text);

// Whether an "applying" record's numbers are those of its own credit: the
// balance after is the balance before plus the amount, and the account
// number and the password are the deposit's, unchanged. Only such a record
// may finish a credit.
bool CreditAddsUp(const PendingDeposit& deposit);

// What the name of a deposit's file tells.
struct DepositName {
  std::string acc;
  int64_t due = 0;
};

// "<acc>.pending-<due>-<n>".
std::string FormatDepositName(const std::string& acc, int64_t due, int n);
// "<acc>.pending-": what the names of |acc|'s deposits start with.
std::string DepositNamePrefix(const std::string& acc);
// The account and due moment of |name| if it is exactly a deposit's name:
// an account value, then ".pending-", digits, "-" and digits, nothing else.
std::optional<DepositName> ParseDepositName(std::string_view name);
// Whether |text| holds ".pending-": a text that would name a deposit.
bool NamesDeposit(std::string_view text);

// "<acc>.credit": where the account's one credit cut short is kept, so that
// a holder of the account's lock finds it by one name, not by a listing.
std::string CreditFileName(const std::string& acc);

// Why a file is set aside, never credited and never deleted, after its
// name ("12345.pending-1797924651-0.damaged"; a second one at the same name
// gets "-1" after the suffix, and so on):
extern const char kDamagedSuffix[];         // holds no record of its name
extern const char kRefusedSuffix[];         // a deposit the worker refuses
extern const char kEarlierAccountSuffix[];  // waited for an account opened anew

}  // namespace account

#endif  // ZELB_ACCOUNT_DEPOSIT_RECORD_H_
