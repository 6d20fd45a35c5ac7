// A second process for the Windows platform tests:
//   record FILE ARG...   writes each ARG on a line of FILE, then "input" and
//                        the first line of its standard input, then the
//                        kind of its standard output ("char" for the null
//                        device)
//   lock SLOT MARKER     takes the lock of SLOT (0 is the folder lock),
//                        waiting for it, creates MARKER and waits to be
//                        killed
//   hold FILE MARKER     opens FILE for reading, sharing reading and
//                        writing (as a viewer may), creates MARKER and
//                        waits to be killed
//   hide INDEX OUT ARG...  hides its argument INDEX (counted from the
//                        program, at 0), then writes to OUT the command
//                        lines of GetCommandLineW, GetCommandLineA, _wcmdln
//                        and _acmdln and its argument INDEX, one a line,
//                        and waits to be killed
#include <windows.h>
// This needs what <windows.h> defines.
#include <corecrt_startup.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "platform/process.h"

namespace {

void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

// The tests' command lines are ASCII.
std::string Narrow(const wchar_t* text) {
  const std::wstring wide(text);
  return std::string(wide.begin(), wide.end());
}

[[noreturn]] void WaitToBeKilled() {
  for (;;) Sleep(1000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "record" && argc >= 3) {
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i) out << argv[i] << "\n";
    out << "input " << platform::ReadStandardInputLine(256).value_or("(none)") << "\n";
    const DWORD kind = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
    out << (kind == FILE_TYPE_CHAR ? "char" : "other") << "\n";
    return 0;
  }
  if (mode == "lock" && argc == 4) {
    const auto held =
        platform::Lock::Take(std::strtoull(argv[2], nullptr, 10), platform::Lock::Wait::kYes);
    if (!held) return 1;
    Touch(argv[3]);
    WaitToBeKilled();
  }
  if (mode == "hold" && argc == 4) {
    const std::wstring path(argv[2], argv[2] + std::string(argv[2]).size());
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    Touch(argv[3]);
    WaitToBeKilled();
  }
  if (mode == "hide" && argc >= 4) {
    const int index = std::atoi(argv[2]);
    const std::string out = argv[3];
    platform::HideArgument(argc, argv, index);
    {
      std::ofstream seen(out + ".tmp", std::ios::binary);
      seen << Narrow(GetCommandLineW()) << "\n"
           << GetCommandLineA() << "\n"
           << Narrow(_wcmdln) << "\n"
           << _acmdln << "\n"
           << argv[index] << "\n";
    }
    std::rename((out + ".tmp").c_str(), out.c_str());
    WaitToBeKilled();
  }
  return 2;
}
