// The operating system's environment, Env::Default() unless a test puts
// another in place. Each service's methods are defined in that service's
// file for each platform (clock-posix.cc, clock-win32.cc, file-posix.cc,
// file-win32.cc, folder-posix.cc, folder-win32.cc).
#ifndef ZELB_PLATFORM_SYSTEM_ENV_H_
#define ZELB_PLATFORM_SYSTEM_ENV_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/file_system.h"

namespace platform {

// The operating system's file system, with the contracts of
// platform/file_system.h.
class SystemFileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> Open(const std::string& path, File::Mode mode, Access access,
                                 Status* status) override;
  Entry LookUp(const std::string& path) override;
  ReadResult ReadFile(const std::string& path, uint64_t max_size, std::string* contents, bool text,
                      Status* status) override;
  Status WriteTemporary(const std::string& path, std::string_view contents, Access access,
                        bool text) override;
  void RemoveTemporary(const std::string& path) override;
  Status CreateEmptyFile(const std::string& path, Access access) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status RenameOverDurably(const std::string& from, const std::string& to) override;
  CreateResult RenameIfFree(const std::string& from, const std::string& to,
                            Status* status) override;
  Status RemoveFile(const std::string& path) override;
  std::optional<std::vector<std::string>> FolderEntries(const std::string& prefix,
                                                        Status* status) override;
  FolderAccess CheckWorkingFolder(Status* status) override;
};

// The one SystemFileSystem of the process, for every Env that keeps its
// files on the operating system's disk. Never fails.
FileSystem& SystemFiles();

class SystemEnv final : public Env {
 public:
  DateTime LocalDateTime() override;
  int64_t SecondsSinceEpoch() override;
  void SleepSeconds(int64_t seconds) override;
  FileSystem& Files() override { return SystemFiles(); }
};

}  // namespace platform

#endif  // ZELB_PLATFORM_SYSTEM_ENV_H_
