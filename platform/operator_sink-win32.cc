// The operator's sinks on Windows. Standard error is written only when it
// is a disk file other than standard output's, so that a console or a pipe
// shows the customer nothing new, and so that no line waits for a reader:
// a disk file takes it at once. The system log is the application event
// log, under an event source of the program's name; without a message file
// registered for it, the event viewer shows the line as the event's one
// inserted text.
#include <windows.h>

#include <iostream>
#include <string_view>

#include "platform/operator_sink.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

// Whether |handle| is a disk file, with its volume and index.
bool DiskFileOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  return GetFileInformationByHandle(handle, info) != 0;
}

// Standard error as a disk file apart from standard output.
bool StandardErrorApart() {
  BY_HANDLE_FILE_INFORMATION error = {};
  if (!DiskFileOf(GetStdHandle(STD_ERROR_HANDLE), &error)) return false;
  BY_HANDLE_FILE_INFORMATION output = {};
  if (!DiskFileOf(GetStdHandle(STD_OUTPUT_HANDLE), &output)) return true;
  return error.dwVolumeSerialNumber != output.dwVolumeSerialNumber ||
         error.nFileIndexHigh != output.nFileIndexHigh ||
         error.nFileIndexLow != output.nFileIndexLow;
}

class StandardErrorSink : public OperatorSink {
 public:
  explicit StandardErrorSink(bool apart) : apart_(apart) {}
  bool Write(std::string_view line) override {
    if (!apart_) return true;
    const std::string text = std::string(line) + "\r\n";
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                     &written, nullptr) != 0 &&
           written == text.size();
  }

 private:
  bool apart_;
};

class SystemLogSink : public OperatorSink {
 public:
  explicit SystemLogSink(const std::string& program)
      : source_(RegisterEventSourceW(nullptr, Widen(program).c_str())) {}
  ~SystemLogSink() override {
    if (source_) DeregisterEventSource(source_);
  }
  bool Write(std::string_view line) override {
    if (!source_) return false;
    const std::wstring text = Widen(std::string(line));
    const wchar_t* strings[] = {text.c_str()};
    return ReportEventW(source_, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr) != 0;
  }

 private:
  HANDLE source_;
};

}  // namespace

void Complain(std::string_view line) { std::cerr << line << std::endl; }

std::unique_ptr<OperatorSink> NewStandardErrorSink() {
  return std::make_unique<StandardErrorSink>(StandardErrorApart());
}

std::unique_ptr<OperatorSink> NewSystemLogSink(const std::string& program) {
  return std::make_unique<SystemLogSink>(program);
}

}  // namespace platform
