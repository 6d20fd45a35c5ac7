#include <windows.h>

#include <memory>

#include "platform/system_env.h"
#include "platform/system_error.h"

namespace platform {

// Names come in the system's ANSI code page, as the bank's names are kept.
std::optional<std::vector<std::string>> SystemFileSystem::FolderEntries(const std::string& prefix,
                                                                        Status* status) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found = {};
  const HANDLE search = FindFirstFileA(".\\*", &found);
  if (search == INVALID_HANDLE_VALUE) {
    SetStatus(status, LastError("list", "."));
    return std::nullopt;
  }
  const std::unique_ptr<void, BOOL (*)(HANDLE)> owner(search, FindClose);
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
    names.push_back(name);
  } while (FindNextFileA(search, &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    SetStatus(status, LastError("list", "."));
    return std::nullopt;
  }
  return names;
}

}  // namespace platform
