// What the settlement worker does once it has read its arguments: its start,
// then its wait and the one credit it was started for. The time is the
// clock's of platform/clock.h, so that a test can run it in its own process
// without waiting.
#ifndef ZELB_SLOWPAY_WORKER_H_
#define ZELB_SLOWPAY_WORKER_H_

#include <string>

namespace slowpay {

// What the worker is to credit.
struct Order {
  std::string deposit;   // a pending deposit's file, or
  std::string password;  // the password of a hand run's own values
};

// What every start does first, in the working folder: finishes what a
// killed program left half made (the worker writes account files and
// deposits' files only), then credits the deposits due by the clock.
void StartUp();

// Waits |minutes| (a decimal text read as str2Int reads it; 0 or less does
// not wait), then credits |order|: the pending deposit of its file, whatever
// its due time, if the file is still there; or else |amount| to the account
// file of |account|, which must be an account value, if the order's password
// is the account's (Settle, which says what is refused). False where a hand
// credit failed on a file: nothing was credited, though the order may be
// good (the cause is told to the operator's log).
bool Run(const std::string& account, const Order& order, const std::string& amount,
         const std::string& minutes);

}  // namespace slowpay

#endif  // ZELB_SLOWPAY_WORKER_H_
