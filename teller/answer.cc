/*
 * Takes one console answer as yes for Y or y; anything else is no.
 */
#include "teller/answer.h"

#include "platform/console.h"

bool ReadYes() {
  const char answer = platform::ReadAnswer();
  return answer == 'Y' || answer == 'y';
}
