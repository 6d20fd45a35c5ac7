#include <windows.h>

#include "platform/system_error.h"

namespace platform {
namespace {

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The system's text of |error|, without its line end or final stop.
std::string ErrorText(DWORD error) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 && buffer ? std::string(buffer, length) : "";
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace

Status LastError(std::string operation, std::string path) {
  const DWORD error = GetLastError();
  return Status::Error(std::move(operation), std::move(path), ErrorText(error), IsMissing(error));
}

// The layer's own check sets ERROR_INVALID_PARAMETER for a name that is not
// a regular disk file.
Status LastOpenError(std::string operation, std::string path) {
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_PARAMETER || error == ERROR_CANT_ACCESS_FILE) {
    return Status::Error(std::move(operation), std::move(path), "not a regular file");
  }
  SetLastError(error);
  return LastError(std::move(operation), std::move(path));
}

}  // namespace platform
