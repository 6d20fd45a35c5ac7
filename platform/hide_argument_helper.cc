// A process for the POSIX platform tests:
//   hide_argument_helper INDEX ARG...
// hides its argument INDEX (counted from the program, at 0), then writes
// "hidden" on standard output and waits to be killed.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The tests give a well-formed index.
  platform::HideArgument(argc, argv, std::atoi(argv[1]));  // NOLINT(cert-err34-c)
  std::cout << "hidden" << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
