#include <dirent.h>

#include <cerrno>
#include <memory>

#include "platform/system_env.h"
#include "platform/system_error.h"

namespace platform {

std::optional<std::vector<std::string>> SystemFileSystem::FolderEntries(const std::string& prefix,
                                                                        Status* status) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir("."), closedir);
  if (!folder) {
    SetStatus(status, LastError("list", "."));
    return std::nullopt;
  }
  for (;;) {
    // readdir tells the end and a failure apart only by errno.
    errno = 0;
    const struct dirent* entry = readdir(folder.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
    names.push_back(name);
  }
  if (errno != 0) {
    SetStatus(status, LastError("list", "."));
    return std::nullopt;
  }
  return names;
}

}  // namespace platform
