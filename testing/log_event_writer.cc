// Test helper: writes events to the activity log of the working folder.
//   log_event_writer COUNT ACCOUNT ACTION AMOUNT RESULT
// calls WriteLog COUNT times with the other four numbers and the background
// "background.jpg".
#include <cstdlib>
#include <iostream>

#include "htmllog/activity_log.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: log_event_writer COUNT ACCOUNT ACTION AMOUNT RESULT\n";
    return 2;
  }
  // The tests pass well-formed numbers.
  const int count = std::atoi(argv[1]);  // NOLINT(cert-err34-c)
  for (int i = 0; i < count; ++i) {
    WriteLog(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),  // NOLINT(cert-err34-c)
             static_cast<char>(std::atoi(argv[5])), "background.jpg");    // NOLINT(cert-err34-c)
  }
  return 0;
}
