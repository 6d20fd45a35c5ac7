#include "teller/answer.h"

#include "platform/console.h"

bool ReadYes() {
  const char answer = console::ReadAnswer();
  return answer == 'Y' || answer == 'y';
}
