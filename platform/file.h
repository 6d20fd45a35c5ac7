// Files in the working folder: whole-file replacement and creation that
// become visible only once complete, and exclusive locks that the operating
// system releases when the process ends.
//
// Contents are text with "\n" line ends; each platform writes its own line
// ends (CR LF on Windows).
#ifndef ZELB_PLATFORM_FILE_H_
#define ZELB_PLATFORM_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class Access {
  kShared,     // the user's default permissions
  kOwnerOnly,  // readable and writable by the owner only (mode 0600)
};

// Replaces |path| with |contents|: writes a temporary file beside it,
// flushes it to disk and renames it over |path|. A process killed at any
// moment leaves the old file or the new one. Returns false on failure, in
// which case |path| is as it was and no temporary file is left.
bool ReplaceFile(const std::string& path, std::string_view contents,
                 Access access);

enum class CreateResult { kCreated, kExists, kFailed };

// Creates |path| holding |contents|. The file appears under its name only
// when complete, and never replaces an existing file: kExists if |path|
// exists, also when another process created it a moment before.
CreateResult CreateNewFile(const std::string& path, std::string_view contents,
                           Access access);

// Cuts |path| to its first |size| bytes in place. False on failure.
bool TruncateFile(const std::string& path, uint64_t size);

// The bytes that |text| takes in a file written in text mode, with this
// platform's line ends.
uint64_t TextFileSize(std::string_view text);

// Makes sure that the existing file |path| can grow to |size| bytes before
// a write that must not fail half way. True if it can, and always when
// |size| is not beyond the file's size. False if the file cannot be opened
// for writing, if |size| passes the process's file-size limit, or if its
// disk cannot hold the extra bytes. The file's size and content stay as
// they are; the room is checked, not held for later writes.
bool ReserveFileSize(const std::string& path, uint64_t size);

// Renames |from| to |to| in one step, replacing |to| if it exists.
bool RenameFile(const std::string& from, const std::string& to);

// Removes |path|. False if it could not be removed (or did not exist).
bool RemoveFile(const std::string& path);

// An existing file held under an exclusive lock, for a read-modify-write.
// While one process holds it, others wait in Open. The lock is released
// when the object is destroyed or the process ends. A file replaced with
// ReplaceFile while locked is replaced whole: the next holder locks and
// reads the new file.
class LockedFile {
 public:
  // Opens and locks |path|, waiting for another holder. Returns nullptr if
  // the file does not exist or cannot be locked.
  static std::unique_ptr<LockedFile> Open(const std::string& path);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Reads the whole file. False on a read error.
  bool ReadAll(std::string* contents);

 private:
  explicit LockedFile(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;
};

// An exclusive lock over the working folder, for work on a group of files
// that must not interleave with another process's (the activity log). Waits
// while another process holds it; released when destroyed or when the
// process ends. If the lock cannot be had, the holder goes on unlocked.
class FolderLock {
 public:
  FolderLock();
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  intptr_t handle_;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_H_
