/*
 * Starts the helper program that lies beside the running test and waits for the files by which it
 * reports progress.
 */
#include "testing/win32_test_process.h"

#include <filesystem>

namespace platform {

std::wstring TestProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring executable(path, length);
  // The + 1 keeps the separator, so a file name can be appended directly.
  return executable.substr(0, executable.find_last_of(L"\\/") + 1);
}

HANDLE StartHelper(const std::wstring& args) {
  const std::wstring program = TestProgramFolder() + L"win32_test_helper.exe";
  std::wstring line = L"\"" + program + L"\" " + args;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, hence the modifiable buffer.
  if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  // The caller owns this handle and must close it.
  return process.hProcess;
}

bool WaitForFile(const std::string& path, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 20) {
    if (std::filesystem::exists(path)) return true;
    Sleep(20);
  }
  // One last look, for a file that appeared during the final sleep.
  return std::filesystem::exists(path);
}

}  // namespace platform
