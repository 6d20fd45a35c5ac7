// Other programs on Windows. Programs are looked up beside the running
// executable (the worker only) and then in the system folders and the PATH
// folders, never in the working folder: an explicit search list is given to
// SearchPath, which otherwise searches the working folder too.
#include <windows.h>
// These need what <windows.h> defines.
#include <corecrt_startup.h>
#include <winternl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <optional>
#include <string_view>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/standard_input.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

// Reads a text that a Windows call writes into a buffer of a given size.
template <typename Call>
std::wstring ReadText(Call call) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(&text[0], static_cast<DWORD>(text.size()));
    if (length == 0) return std::wstring();
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(text.size() * 2);
  }
}

std::wstring ExecutableFolder() {
  const std::wstring executable = ReadText(
      [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
  const size_t slash = executable.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : executable.substr(0, slash + 1);
}

// "X:\..." or "\\server\...": a folder that does not depend on the working
// folder or drive.
bool IsAbsoluteFolder(const std::wstring& folder) {
  if (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) {
    return true;
  }
  return folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') && folder[0] == folder[1];
}

// The system folders, then the absolute PATH folders, separated by ";".
std::wstring SearchList() {
  std::wstring list =
      ReadText([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
  list += L";" +
          ReadText([](wchar_t* buffer, DWORD size) { return GetWindowsDirectoryW(buffer, size); });
  const std::wstring path = ReadText(
      [](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"PATH", buffer, size); });
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (IsAbsoluteFolder(folder)) list += L";" + folder;
    start = end + 1;
  }
  return list;
}

std::wstring FindOnSearchPath(const std::wstring& program) {
  const std::wstring list = SearchList();
  return ReadText([&](wchar_t* buffer, DWORD size) {
    return SearchPathW(list.c_str(), program.c_str(), L".exe", size, buffer, nullptr);
  });
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FindBesideOrOnSearchPath(const std::wstring& program) {
  const std::wstring folder = ExecutableFolder();
  const std::wstring beside = folder + program + L".exe";
  if (!folder.empty() && IsFile(beside)) return beside;
  return FindOnSearchPath(program);
}

// The null device, inheritable, for the worker's standard streams.
HANDLE OpenNullDevice() {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inheritable, OPEN_EXISTING, 0, nullptr);
}

// A pipe that holds |input| and ends after it: its read end, inheritable.
// |input| is short, so that the pipe's buffer holds it without a reader.
HANDLE PipeHolding(const std::string& input) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return nullptr;
  // Only the read end goes to the worker.
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  DWORD written = 0;
  const bool whole =
      WriteFile(write_end, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) &&
      written == input.size();
  CloseHandle(write_end);
  if (whole) return read_end;
  CloseHandle(read_end);
  return nullptr;
}

// Starts |path| with |command_line| without a console, in a process group
// of its own, its standard input on |input|, its output and error on
// |null_device|, and nothing else of ours inherited. |flags| are added to
// the creation flags.
bool Create(const std::wstring& path, std::wstring command_line, HANDLE input, HANDLE null_device,
            DWORD flags) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&storage[0]);
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
  HANDLE inherited[] = {input, null_device};
  bool started = false;
  if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                sizeof inherited, nullptr, nullptr)) {
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = null_device;
    startup.StartupInfo.hStdError = null_device;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process = {};
    started = CreateProcessW(
        path.c_str(), &command_line[0], nullptr, nullptr, TRUE,
        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT | flags, nullptr,
        nullptr, &startup.StartupInfo, &process);
    if (started) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  DeleteProcThreadAttributeList(attributes);
  return started;
}

// Overwrites argument |index| of the command line |line| with 'x', quotes
// and backslashes included: the line still splits into as many arguments.
template <typename Char>
void HideInCommandLine(Char* line, size_t length, int index) {
  const std::optional<ArgumentSpan> span =
      FindArgument(std::basic_string_view<Char>(line, length), index);
  if (span) std::fill(line + span->begin, line + span->end, Char('x'));
}

}  // namespace

// A file is opened as a handle of its own, never as a standard one.
void OpenClosedStandardDescriptors() {}

void PrintFile(const std::string& file) {
  const std::wstring notepad = FindOnSearchPath(L"notepad");
  if (notepad.empty()) {
    std::cerr << "The print program notepad could not be started." << std::endl;
    return;
  }
  std::cout.flush();
  // The command interpreter takes the outer quotes off a line that starts
  // with one, leaving the quoted program and argument.
  const std::wstring command = L"\"\"" + notepad + L"\" /P \"" + Widen(file) + L"\"\"";
  _wsystem(command.c_str());
}

void StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input) {
  const std::wstring path = FindBesideOrOnSearchPath(Widen(program));
  if (path.empty()) {
    std::cerr << "The program " << program << " could not be found." << std::endl;
    return;
  }
  std::vector<std::wstring> wide_args;
  for (const std::string& arg : args) wide_args.push_back(Widen(arg));
  const std::wstring command_line = CommandLine(path, wide_args);
  const HANDLE null_device = OpenNullDevice();
  const HANDLE input_pipe = PipeHolding(input);
  std::cout.flush();
  // Out of our job, if it allows that, so that closing our console window
  // or job does not end the worker.
  const bool started =
      null_device != INVALID_HANDLE_VALUE && input_pipe != nullptr &&
      (Create(path, command_line, input_pipe, null_device, CREATE_BREAKAWAY_FROM_JOB) ||
       Create(path, command_line, input_pipe, null_device, 0));
  if (!started) std::cerr << "The program " << program << " could not be started." << std::endl;
  if (input_pipe != nullptr) CloseHandle(input_pipe);
  if (null_device != INVALID_HANDLE_VALUE) CloseHandle(null_device);
}

int64_t ReadStandardInput(char* buffer, size_t size) {
  DWORD n = 0;
  if (!::ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, static_cast<DWORD>(size), &n, nullptr)) {
    // A pipe whose writer has closed it ends the input.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return n;
}

// What stays visible: the argument's length; the argument itself from the
// creation of the process until this call; what others copied at the
// creation, such as the creating process's own text of the line and the
// process creation events that auditing and monitoring tools record; and
// copies made at the start that have no documented way to them. Under Wine
// those include the Unix arguments of the Wine process, which the host's
// process listings show, and Wine's own copies of them.
void HideArgument(int argc, char** argv, int index) {
  if (index <= 0 || index >= argc) return;
  std::fill_n(argv[index], std::strlen(argv[index]), 'x');
  // The C runtime's wide arguments, if it made them.
  if (__wargv != nullptr && __wargv[index] != nullptr) {
    std::fill_n(__wargv[index], std::wcslen(__wargv[index]), L'x');
  }
  // Other processes read the line from the process parameters; the x take
  // the places of the characters, so the length recorded there stays true.
  PROCESS_BASIC_INFORMATION basic = {};
  if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic,
                                nullptr) == 0) {
    UNICODE_STRING& line = basic.PebBaseAddress->ProcessParameters->CommandLine;
    HideInCommandLine(line.Buffer, line.Length / sizeof(wchar_t), index);
  }
  // GetCommandLineW returns that same line on Windows, and a line hidden
  // again stays as it is; the others are copies made at the start.
  for (wchar_t* copy : {GetCommandLineW(), _wcmdln}) {
    if (copy != nullptr) HideInCommandLine(copy, std::wcslen(copy), index);
  }
  for (char* copy : {GetCommandLineA(), _acmdln}) {
    if (copy != nullptr) HideInCommandLine(copy, std::strlen(copy), index);
  }
}

void KeepOutOfCoreDumps() {}

}  // namespace platform
