// The receipt offered after a withdrawal, a deposit or a balance inquiry.
#ifndef ZELB_TELLER_RECEIPT_H_
#define ZELB_TELLER_RECEIPT_H_

#include <cstdint>

#include "teller/bank.h"

// The receipt types of Bank::Print.
constexpr int32_t kReceiptDeposit = 0;
constexpr int32_t kReceiptWithdraw = 1;
constexpr int32_t kReceiptBalance = 2;

// Asks "Print Recipt? (Y/N)" and, on yes, prints receipt |type| for
// |amount| with |bank|.Print.
void OfferReceipt(Bank& bank, int32_t type, int32_t amount);

#endif  // ZELB_TELLER_RECEIPT_H_
