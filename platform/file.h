// Files in the working folder. Every file of the data folder is opened
// through this header, by every program, with the same rules:
//
// - Only regular files are read or written. A symlink is never followed
//   (the working folder itself may be one); a symlink, FIFO, directory,
//   device or socket at a file's name counts as an unusable file, and is
//   found out without blocking.
// - A write that cannot be done whole is never reported as done, and a
//   file-size limit never kills the program: a write that crosses it fails.
// - A file that is rewritten is replaced: its new content is written under
//   the one temporary name |path| + kTemporarySuffix, flushed to disk and
//   renamed over |path|, and the folder is flushed too, so that a reported
//   success survives a power loss. A process killed at any moment leaves the
//   old file or the new one, and at most that one temporary file.
// - Modes do not follow the umask: Access says who may read a new file.
// - Exclusive locks are released by the operating system when the process
//   ends.
//
// Contents are written as text with "\n" line ends; each platform writes
// its own line ends (CR LF on Windows). Reads give the bytes as stored,
// unless a function says otherwise.
#ifndef ZELB_PLATFORM_FILE_H_
#define ZELB_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Declared in platform/file_state.h; reads an open File.
struct FileState;
class File;
bool ReadFileState(const File& file, FileState* state);

// What a rewrite writes before renaming over the file: "12345.zb.new".
extern const char kTemporarySuffix[];

enum class Access {
  kShared,     // readable by everyone, writable by the owner only (0644)
  kOwnerOnly,  // readable and writable by the owner only (0600)
};

// What stands at a name of the working folder, looked at without following
// a symlink.
enum class Entry { kMissing, kRegularFile, kOther };
Entry LookUp(const std::string& path);

enum class ReadResult {
  kRead,
  kMissing,     // nothing has the name
  kUnreadable,  // not a regular file, larger than allowed, or a read failed
};

// Reads the regular file |path| whole into |contents|, if it holds at most
// |max_size| bytes; a larger file is not read. With |text| set, CR LF line
// ends read as "\n" where the platform writes them (Windows).
ReadResult ReadFile(const std::string& path, uint64_t max_size, std::string* contents,
                    bool text = false);

// An open regular file of the working folder, read or written a block at a
// time; closed when destroyed.
class File {
 public:
  enum class Mode {
    kRead,    // an existing file, read from its start
    kAppend,  // an existing file or a new one, written at its end
    kUpdate,  // an existing file, read and written where asked
  };
  // Opens |path|; nullptr if it is missing (kRead, kUpdate), cannot be
  // created (kAppend), cannot be written (kAppend, kUpdate) or is unusable.
  // A file that kAppend creates gets |access|.
  static std::unique_ptr<File> Open(const std::string& path, Mode mode,
                                    Access access = Access::kShared);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to |size| bytes into |buffer|. Returns the count, 0 at the end
  // of the file, or -1 on a read error.
  int64_t Read(char* buffer, size_t size);
  // Reads up to |size| bytes from |offset| on, leaving the position that
  // Read uses as it was. Returns the count (0 past the end) or -1.
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size);
  // Appends |text| whole, with this platform's line ends. A write that fails
  // part way is taken off again: the file keeps its old size. False then.
  bool Append(std::string_view text);
  // Writes |text| with this platform's line ends over the bytes from
  // |offset| on, growing the file where it runs past its end, in one
  // positioned write where the system takes it whole, leaving the position
  // that Read uses as it was; for a file opened with kUpdate. False if not
  // all of it was written: the file may then hold any part of it.
  bool WriteAt(uint64_t offset, std::string_view text);
  // The file's size in bytes; -1 on failure.
  int64_t Size();
  // Cuts the file to its first |size| bytes. False on failure.
  bool Truncate(uint64_t size);
  // Makes sure that the file can grow to |size| bytes before a write that
  // must not fail half way. True if it can, and always when |size| is not
  // beyond the file's size. False if |size| passes the process's file-size
  // limit or its disk cannot hold the extra bytes. The file's size and
  // content stay as they are; the room is checked, not held for later.
  bool Reserve(uint64_t size);

 private:
  friend bool ReadFileState(const File& file, FileState* state);
  struct Impl;  // the platform's open file, closed with it
  explicit File(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Creates |path| empty with |access|, never replacing anything that has the
// name. False if anything has it or it cannot be created.
bool CreateEmptyFile(const std::string& path, Access access);

// An exclusive lock over the working folder, for work on a group of files
// that must not interleave with another process's: the activity log, the
// files without a lock of their own (the receipt, the advertisement), and
// account openings. Waits while another process holds it; released when
// destroyed or when the process ends. If the lock cannot be had, the holder
// goes on unlocked. Not to be taken twice by one process.
class FolderLock {
 public:
  FolderLock();
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  struct Impl;  // the platform's lock, released with it
  std::unique_ptr<Impl> impl_;
};

// A new content for |path|, written whole under the temporary name and made
// visible by Commit. Only the holder of the lock that guards |path| (its
// LockedFile, or the FolderLock) may prepare one, since the temporary name
// is shared. A replacement destroyed without Commit removes its temporary
// file and leaves |path| as it was.
class Replacement {
 public:
  // Writes |contents| to the temporary name of |path|, removing whatever
  // had that name first, and flushes it to disk. nullptr if it cannot be
  // written whole; no temporary file is left then.
  static std::unique_ptr<Replacement> Write(const std::string& path, std::string_view contents,
                                            Access access);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Renames the new content over |path| and flushes the folder. False, with
  // |path| as it was, if it cannot.
  bool Commit();

 private:
  explicit Replacement(std::string path) : path_(std::move(path)) {}
  std::string path_;
  bool committed_ = false;
};

// Replaces |path| with |contents| in one step (Replacement::Write, then
// Commit), under the lock that guards |path|. False, with |path| as it was
// and no temporary file left, on failure.
bool ReplaceFile(const std::string& path, std::string_view contents, Access access);

enum class CreateResult { kCreated, kExists, kFailed };

// Creates |path| holding |contents|, flushed to disk with its folder entry.
// The file appears under its name only when complete, and never replaces
// anything: kExists if something has the name, also when another program
// created it a moment before. Takes the FolderLock for the time of the
// creation (the caller must not hold it), and holds the new file's lock
// until its name is in place, so that a LockedFile opened on it meanwhile
// waits. Works where the disk has no hard links (FAT, exFAT). With |text|
// unset, |contents| is written byte for byte on every platform (an image).
CreateResult CreateNewFile(const std::string& path, std::string_view contents, Access access,
                           bool text = true);

// The bytes that |text| takes in a file written in text mode, with this
// platform's line ends.
uint64_t TextFileSize(std::string_view text);

// Renames |from| to |to| in one step, replacing |to| if it exists.
bool RenameFile(const std::string& from, const std::string& to);

// Removes |path|. False if it could not be removed (or did not exist).
bool RemoveFile(const std::string& path);

// An existing regular file held under an exclusive lock, for a
// read-modify-write. While one process holds it, others wait in Open. The
// lock is released when the object is destroyed or the process ends. A file
// replaced while locked is replaced whole: the next holder locks and reads
// the new file.
class LockedFile {
 public:
  // Opens and locks |path|, waiting for another holder. Returns nullptr if
  // the file does not exist, is unusable or cannot be locked.
  static std::unique_ptr<LockedFile> Open(const std::string& path);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Reads the whole file if it holds at most |max_size| bytes. False on a
  // read error or a larger file. With |text| as for ReadFile.
  bool ReadAll(std::string* contents, uint64_t max_size, bool text = false);

  // Replaces the file with |contents| as ReplaceFile does, under this lock.
  // The lock then holds the new file: ReadAll reads the new content, and a
  // process waiting in Open gets the new file only once this one lets go,
  // however many times it replaces it. On failure the old file stays, still
  // locked.
  bool Replace(std::string_view contents, Access access);

 private:
  struct Impl;  // the platform's lock, released with it
  LockedFile(std::unique_ptr<Impl> impl, std::string path);
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_H_
