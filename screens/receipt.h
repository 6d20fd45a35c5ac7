// The receipt offered after a withdrawal, a deposit or a balance inquiry.
#ifndef ZELB_SCREENS_RECEIPT_H_
#define ZELB_SCREENS_RECEIPT_H_

#include <cstdint>
#include <string>

#include "platform/clock.h"

// The receipt's file, "recipt.txt"; the receipt lock guards it
// (account::kReceiptLockSlot).
extern const char kReceiptFile[];

// The receipt types of Bank::Print.
constexpr int32_t kReceiptDeposit = 0;
constexpr int32_t kReceiptWithdraw = 1;
constexpr int32_t kReceiptBalance = 2;

// The eight lines of receipt |type| for account |acc_num| and |amount| at
// |when|, or "" for an unknown type. Only the balance receipt puts "$"
// before the amount. |service_first| false puts the withdrawal receipt's
// account line before its service line, as the earliest classic build has it.
std::string ReceiptText(int32_t type, int32_t acc_num, int32_t amount,
                        const platform::DateTime& when, bool service_first = true);

// Replaces "recipt.txt" with |text| (readable by its owner only: it holds
// the balance) and hands it to the printer, in one hold of the receipt
// lock, taken while no other lock is held: the print program has ended
// before another receipt can be written. A receipt that cannot be written,
// or whose lock cannot be had, is not printed; the customer is not told,
// the operator is.
void PrintReceiptFile(const std::string& text);

#endif  // ZELB_SCREENS_RECEIPT_H_
