// Linked into every test program: a lock taken out of the lock order
// aborts the test at once, where the products refuse the lock.
#include "platform/file.h"

namespace {

const bool kAborts = [] {
  platform::AbortOnLockOrderFault(true);
  return true;
}();

}  // namespace
