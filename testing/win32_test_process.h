// The helper process of the Windows platform tests (win32_test_helper.exe,
// beside the test program).
#ifndef ZELB_TESTING_WIN32_TEST_PROCESS_H_
#define ZELB_TESTING_WIN32_TEST_PROCESS_H_

#include <windows.h>

#include <string>

namespace platform {

// The folder of the running test program, with its last backslash.
std::wstring TestProgramFolder();

// Starts the helper with |args| (already quoted) in the working folder.
// Returns its process handle, or nullptr.
HANDLE StartHelper(const std::wstring& args);

// Waits up to |ms| milliseconds for |path| to exist.
bool WaitForFile(const std::string& path, DWORD ms);

}  // namespace platform

#endif  // ZELB_TESTING_WIN32_TEST_PROCESS_H_
