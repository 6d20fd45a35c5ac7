#include "text/secret_text.h"

#include <algorithm>

namespace text {

void Wipe(std::string* secret) {
  // Within the capacity: no new buffer, so the old bytes are the ones
  // overwritten.
  secret->resize(secret->capacity());
  std::fill(secret->begin(), secret->end(), '\0');
  secret->clear();
}

}  // namespace text
