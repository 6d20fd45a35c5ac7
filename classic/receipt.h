// The receipt of a classic deposit or withdrawal.
#ifndef ZELB_CLASSIC_RECEIPT_H_
#define ZELB_CLASSIC_RECEIPT_H_

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace classic {

// The receipt's eight lines for |Type| 0 (deposit) or 1 (withdrawal).
// |service_first| puts the withdrawal's "Service: Withdraw" line before its
// "Account Number: " line; the deposit receipt always has the service
// first.
std::string ReceiptText(int32_t Type, int32_t AccNum, int32_t Amount,
                        const platform::DateTime& when, bool service_first);

}  // namespace classic

#endif  // ZELB_CLASSIC_RECEIPT_H_
