#include <dirent.h>

#include <memory>

#include "platform/folder.h"

namespace platform {

std::vector<std::string> FolderEntries(const std::string& prefix) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir("."), closedir);
  if (!folder) return names;
  while (const struct dirent* entry = readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
    names.push_back(name);
  }
  return names;
}

}  // namespace platform
