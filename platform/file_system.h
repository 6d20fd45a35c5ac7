// The file system behind platform/file.h and platform/folder.h: the few
// steps that each platform does its own way, which file.cc builds the file
// layer on, given by the Env in force (Env::Files). The operating system's
// (SystemFileSystem, platform/system_env.h) is defined in file-posix.cc or
// file-win32.cc and folder-posix.cc or folder-win32.cc; a test may put one
// of its own in place (testing/memory_env.h). Only platform/ and test
// support include this header.
//
// Each step keeps the rules of file.h: only regular files, a symlink never
// followed, a FIFO never waited for, modes from Access. A failure is a
// Status of the operation and name named below, with the system's text.
#ifndef ZELB_PLATFORM_FILE_SYSTEM_H_
#define ZELB_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"
#include "platform/status.h"

namespace platform {

// An open regular file, closed when destroyed: what a File holds. Failures
// name the file's path as it was opened.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  virtual ~OpenFile() = default;

  // File::Read and File::ReadAt: the count read, 0 at the end, or -1 with
  // a "read" failure in |status|.
  virtual int64_t Read(char* buffer, size_t size, Status* status) = 0;
  virtual int64_t ReadAt(uint64_t offset, char* buffer, size_t size, Status* status) = 0;
  // Writes |bytes|, as stored, from |offset| on, leaving the position that
  // Read uses as it was. A "write" failure if not all were written: the
  // file may then hold any part of them.
  virtual Status WriteAt(uint64_t offset, std::string_view bytes) = 0;
  // Writes |bytes|, as stored, whole at the end of the file, which holds
  // |size| bytes. A "write" failure if not all of them were written: the
  // file may then hold any part of them after its |size| bytes.
  virtual Status Append(uint64_t size, std::string_view bytes) = 0;
  // The same in one write of the system, for File::AppendShared: the
  // bytes go whole, or in part with a "write" failure, at the end that the
  // file has at that write, whatever others appended since |size|.
  virtual Status AppendOnce(uint64_t size, std::string_view bytes) = 0;
  // The size in bytes; -1 with a "read" failure in |status|.
  virtual int64_t Size(Status* status) = 0;
  // Cuts the file to |size| bytes; a "write" failure if it cannot.
  virtual Status Truncate(uint64_t size) = 0;
  // Flushes the file's content to disk; a "flush" failure if it cannot.
  virtual Status Sync() = 0;
  // Locks the byte at |offset| exclusively for this open file alone, so
  // that two opens of one process exclude each other; waits for another
  // holder if |wait|. A "lock" failure if it is held (and not |wait|) or
  // cannot be locked.
  virtual Status LockByte(uint64_t offset, bool wait) = 0;
  // Releases the byte's lock; closing the file releases it too.
  virtual void UnlockByte(uint64_t offset) = 0;
  // The file's identity, size and times (platform/file_state.h); false if
  // they cannot be read.
  virtual bool ReadState(FileState* state) const = 0;
  // The state as the open saw it, read without a call where the open
  // looked at the file; false if it cannot be told.
  virtual bool OpenedState(FileState* state) const = 0;
  // Whether the file still bears the name it was opened by: the name is
  // there and stands for this very file. A lock on a file that lost its
  // name (removed, or replaced by another) excludes nobody who opens the
  // name now. A "lock" failure, saying so, if not.
  virtual Status BearsName() const = 0;
};

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens |path| as |mode| asks, with the rules of File::Open; a file that
  // it creates gets |access|. nullptr with an "open" failure in |status|
  // ("not a regular file" for anything else at the name; missing() where
  // nothing has it).
  virtual std::unique_ptr<OpenFile> Open(const std::string& path, File::Mode mode, Access access,
                                         Status* status) = 0;
  // What stands at |path|, as platform::LookUp tells.
  virtual Entry LookUp(const std::string& path) = 0;
  // platform::ReadFile.
  virtual ReadResult ReadFile(const std::string& path, uint64_t max_size, std::string* contents,
                              bool text, Status* status) = 0;
  // Writes |contents| to TemporaryName(|path|), created afresh with
  // |access| (whatever had the name is removed first), flushed to disk and
  // closed; its folder entry is not flushed. With |text| set, "\n" is
  // stored as the platform's line end; unset, byte for byte. A failure of
  // the step that failed ("create", "write", "flush" of the temporary
  // name), with no temporary file left, if any step fails.
  virtual Status WriteTemporary(const std::string& path, std::string_view contents, Access access,
                                bool text) = 0;
  // Removes TemporaryName(|path|), if it is there; the folder is not
  // flushed, and a failure is not told.
  virtual void RemoveTemporary(const std::string& path) = 0;
  // platform::CreateEmptyFile; the folder is not flushed.
  virtual Status CreateEmptyFile(const std::string& path, Access access) = 0;
  // platform::RenameFile; the folder is not flushed.
  virtual Status RenameFile(const std::string& from, const std::string& to) = 0;
  // Renames |from| over |to| and flushes the folder's entries to disk. A
  // "rename" failure of |from| if it cannot.
  virtual Status RenameOverDurably(const std::string& from, const std::string& to) = 0;
  // Renames |from| to |to| only if nothing has the name |to|, in one step,
  // and flushes the folder; where the disk has no hard links and no such
  // rename the name is checked free, under the lock that the caller holds.
  // kFailed with a "rename" failure of |from| in |status|.
  virtual CreateResult RenameIfFree(const std::string& from, const std::string& to,
                                    Status* status) = 0;
  // platform::RemoveFile: the folder is flushed where the platform can.
  virtual Status RemoveFile(const std::string& path) = 0;
  // platform::FolderEntries.
  virtual std::optional<std::vector<std::string>> FolderEntries(const std::string& prefix,
                                                                Status* status) = 0;
  // platform::CheckWorkingFolder.
  virtual FolderAccess CheckWorkingFolder(Status* status) = 0;
};

// |path| + kTemporarySuffix: where a rewrite or a new file of |path| is
// written before it is renamed to |path|.
std::string TemporaryName(const std::string& path);

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_SYSTEM_H_
