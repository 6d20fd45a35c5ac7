// Files in the working folder. Every file of the data folder is opened
// through this header, by every program, with the same rules:
//
// - Only regular files are read or written. A symlink is never followed
//   (the working folder itself may be one); a symlink, FIFO, directory,
//   device or socket at a file's name counts as an unusable file, and is
//   found out without blocking.
// - A write that cannot be done whole is never reported as done, and a
//   file-size limit never kills the program: a write that crosses it fails.
// - Modes do not follow the umask: Access says who may read a new file.
//
// Every call that can fail tells why in a Status (platform/status.h): the
// operation ("open", "read", "write", "flush", "replace", "rename",
// "remove", "lock", "list", "create"), the name, and the system's text, or
// "not a regular file" and "larger than allowed" where the layer refused
// the name itself; missing() where nothing had the name. Calls that gave a
// bool return the Status; the others take a |status| to fill, which may be
// nullptr.
//
// Contents are written as text with "\n" line ends; each platform writes
// its own line ends (CR LF on Windows). Reads give the bytes as stored,
// unless a function says otherwise.
//
// Locks and replacements. Every lock of the system is an exclusive lock on
// one byte of the working folder's lock file kLockFileName (an OFD lock on
// POSIX, LockFileEx on Windows), which a network file system (NFSv4, SMB, a
// distributed one) sends to its server, so that it excludes programs on
// every machine that shares the folder. A file that is rewritten is
// replaced, in this sequence:
//
//   1. Take the lock that guards the name (Lock::Take, FolderLock; the
//      system's table of written names says which, see SetNameGuard), and
//      hold it from before the temporary file exists until it is renamed
//      or removed. nullptr, or held() false: the lock file cannot be made
//      or opened, the lock cannot be had, or it was asked for out of the
//      lock order (below). The caller leaves the file alone and reports
//      the work as not done; a lock is never pretended.
//   2. Write the new content (Replacement::Write), giving it the lock held
//      (a Guard): under the one temporary name |path| + kTemporarySuffix,
//      flushed to disk. nullptr: the disk is full, a limit was hit or the
//      name is unusable, or the lock given is not held or is not the one
//      that guards |path| (a fault of the program, told on standard error,
//      aborting test programs); no temporary file is left and |path| is as
//      it was. The caller reports the write as failed.
//   3. Commit (Replacement::Commit) or drop: Commit renames the temporary
//      file over |path| and flushes the folder, so that a reported success
//      survives a power loss. False: |path| is as it was and the temporary
//      file goes with the Replacement. A Replacement destroyed without
//      Commit (dropped: the caller gave up) removes its temporary file.
//   4. Release the lock by destroying it, after the Replacement. A process
//      that ends, also by a kill, releases its locks; it leaves the old
//      file or the new one, and at most the one temporary file, which the
//      next start removes once its lock is free (RemoveStaleTemporaries).
//
// ReplaceFile does steps 2 and 3 in one call; CreateNewFile, RenameNew,
// RenameAside and RenameDurably take the held lock the same way and are
// checked alike.
//
// The one lock order, since neither OFD locks nor a share detect a
// deadlock: (1) one lock other than the folder lock (an account's, the
// receipt's), at most one at a time, (2) then the folder lock; no lock is
// waited for while the folder lock is held. A
// waiting take that breaks it (a second account's lock, an account's lock
// or a second folder lock under the folder lock) is refused as a lock that
// cannot be had, with one line on standard error naming both locks; test
// programs abort there instead (AbortOnLockOrderFault). A lock taken with
// Wait::kNo never waits and may be taken in any order. The bookkeeping is
// the process's own (the programs run on one thread).
#ifndef ZELB_PLATFORM_FILE_H_
#define ZELB_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

// Declared in platform/file_state.h; reads an open File.
struct FileState;
class File;
bool ReadFileState(const File& file, FileState* state);
bool ReadOpenedFileState(const File& file, FileState* state);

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

// How the "\n" of a text is stored in a file.
enum class LineEnd { kLf, kCrLf };
// What this platform writes in text files: CR LF on Windows, LF elsewhere.
extern const LineEnd kTextLineEnd;

enum class ReadResult {
  kRead,
  kMissing,     // nothing has the name
  kUnreadable,  // not a regular file, larger than allowed, or a read failed
};

// Reads the regular file |path| whole into |contents|, if it holds at most
// |max_size| bytes; a larger file is not read. With |text| set, CR LF line
// ends read as "\n" where the platform writes them (Windows). |status|
// tells why not kRead: "open" (missing() for kMissing; "not a regular
// file"), or "read" (the system's text, or "larger than allowed").
ReadResult ReadFile(const std::string& path, uint64_t max_size, std::string* contents,
                    bool text = false, Status* status = nullptr);

// An open regular file of the working folder, read or written a block at a
// time; closed when destroyed.
class File {
 public:
  enum class Mode {
    kRead,       // an existing file, read from its start
    kAppend,     // an existing file or a new one, written at its end
    kUpdate,     // an existing file, read and written where asked
    kReadWrite,  // an existing file or a new one, read and written where
                 // asked, never cut (the lock file)
  };
  // Opens |path|; nullptr if it is missing (kRead, kUpdate), cannot be
  // created (kAppend, kReadWrite), cannot be written or is unusable, with
  // |status| an "open" failure. A file that kAppend or kReadWrite creates
  // gets |access|.
  static std::unique_ptr<File> Open(const std::string& path, Mode mode,
                                    Access access = Access::kShared, Status* status = nullptr);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to |size| bytes into |buffer|. Returns the count, 0 at the end
  // of the file, or -1 on a read error ("read" in |status|).
  int64_t Read(char* buffer, size_t size, Status* status = nullptr);
  // Reads up to |size| bytes from |offset| on, leaving the position that
  // Read uses as it was. Returns the count (0 past the end) or -1.
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, Status* status = nullptr);
  // Appends |text| whole, with this platform's line ends. A write that fails
  // part way is taken off again: the file keeps its old size. A "write"
  // failure then.
  Status Append(std::string_view text);
  // Appends |text| for a file that other programs, on this machine and on
  // others, append to at the same moment under no lock (the worker's own
  // log, opened kAppend): in one write of the system at the file's end as
  // it stands then, so that lines never interleave. A write that fails part
  // way is taken off again as Append does, a "write" failure; only there,
  // on a disk that fails, a line that another program appends in that
  // moment can be cut with it.
  Status AppendShared(std::string_view text);
  // Writes |text| with the line ends |end| over the bytes from |offset| on,
  // growing the file where it runs past its end, in one positioned write
  // where the system takes it whole, leaving the position that Read uses as
  // it was; for a file opened with kUpdate. A "write" failure if not all of
  // it was written: the file may then hold any part of it.
  Status WriteAt(uint64_t offset, std::string_view text, LineEnd end = kTextLineEnd);
  // The file's size in bytes; -1 on failure ("read" in |status|).
  int64_t Size(Status* status = nullptr);
  // Cuts the file to its first |size| bytes; a "write" failure if it cannot.
  Status Truncate(uint64_t size);
  // Flushes what was written to the file to disk, before it is renamed over
  // another (RenameDurably). A "flush" failure if the system could not.
  Status Sync();

 private:
  friend bool ReadFileState(const File& file, FileState* state);
  friend bool ReadOpenedFileState(const File& file, FileState* state);
  friend class Lock;
  // Locks the byte at |offset| exclusively, waiting for another holder if
  // |wait|; a "lock" failure if it is held (and not |wait|) or cannot be
  // locked.
  Status LockByte(uint64_t offset, bool wait);
  void UnlockByte(uint64_t offset);
  struct Impl;  // the file system's open file, closed with it
  File(std::unique_ptr<Impl> impl, std::string path);
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

// Creates |path| empty with |access|, never replacing anything that has the
// name. A "create" failure if anything has it or it cannot be created.
Status CreateEmptyFile(const std::string& path, Access access);

// The lock file: made on first use (mode 0600), opened for writing by every
// program, never replaced and never removed. kFolderLockSlot is the folder
// lock's byte; each account has a slot of its own (account::AccountLockSlot).
extern const char kLockFileName[];
constexpr uint64_t kFolderLockSlot = 0;

// One exclusive lock of the working folder, held until it is destroyed.
class Lock {
 public:
  enum class Wait { kYes, kNo };
  // Takes the lock of |slot|, waiting while another process holds it
  // (Wait::kYes) or not (Wait::kNo): one try, and only where it finds the
  // lock busy a waiting one, which tells the operator of a wait longer
  // than a few seconds (platform/lock_wait.h). A lock granted on a file
  // that no longer bears kLockFileName (removed or replaced meanwhile) is
  // let go and taken anew on the file that does. |name| says which lock it
  // is in a lock-order message and a long wait's lines ("account lock
  // 12345"; "folder lock" or "lock <slot>" when empty). nullptr if the lock file cannot be made or
  // opened for writing, is not a regular file ("open" on kLockFileName in |status|), the lock
  // cannot be had ("lock"), or a waiting take breaks the lock order ("lock", "out of the lock
  // order").
  static std::unique_ptr<Lock> Take(uint64_t slot, Wait wait, std::string name = "",
                                    Status* status = nullptr);
  // Takes the lock of |slot| if it is free at once, for the operator's log
  // alone: outside the process's count of the locks it holds, so that the
  // log may take it from any thread and from inside its own writes, and
  // its release writes no queued line. nullptr as Take with Wait::kNo.
  static std::unique_ptr<Lock> TryUncounted(uint64_t slot, Status* status = nullptr);
  // OK while the lock is on the file that bears kLockFileName; a "lock"
  // failure once the name was removed, or given to another file, under it:
  // the lock then excludes nobody who takes it now, and its holder must
  // make no change visible (Guard checks it before each rename).
  Status StillNamed() const;
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  friend class FolderLock;
  friend class Guard;
  Lock(std::unique_ptr<File> file, uint64_t offset, std::string name, bool counted = true);
  // The lock file locked at |offset| without waiting, still bearing its
  // name; nullptr with |status| if not.
  static std::unique_ptr<File> TryOnce(uint64_t offset, Status* status);
  std::unique_ptr<File> file_;  // the lock file
  uint64_t offset_;             // the locked byte
  bool counted_;                // among the process's held locks
};

// Whether |status| is a refusal because the lock file lost its name under a
// lock held (Lock::StillNamed), however a caller retold it. Work refused so
// before it changed anything is made again, every lock released and taken
// anew in the lock order, up to kMostTriesAfterLostName times in all; work
// refused after its change never repeats the change.
bool LockFileLost(const Status& status);
constexpr int kMostTriesAfterLostName = 3;

// Makes |work| once more while its try was refused because the lock file
// lost its name (LockFileLost) and changed nothing, up to
// kMostTriesAfterLostName tries in all: the last try's result, and its
// failure in |status|. A try takes and releases every lock it needs, fills
// the Status it is given, and sets the bool it is given where it changed
// anything before its refusal.
template <typename Work>
auto TryWhileLockFileLost(Work&& work, Status* status) {
  for (int tries = 1;; ++tries) {
    *status = Status();
    bool changed = false;
    auto result = work(status, &changed);
    if (changed || !LockFileLost(*status) || tries == kMostTriesAfterLostName) return result;
  }
}

// Whether a lock taken out of order, or a write given a lock that does not
// guard its name (Guard), aborts the process after its message rather than
// being refused: on in test programs, off in the products.
void AbortOnLockOrderFault(bool abort);

// The folder lock (slot 0), for work on a group of files that must not
// interleave with another process's: the activity log, the files without a
// lock of their own (the advertisement). Waits while another
// process holds it; a second one in the same process is refused.
class FolderLock {
 public:
  FolderLock();
  // False if the lock could not be had (see Lock::Take): the holder must
  // then leave the files it guards alone. status() tells why.
  bool held() const { return lock_ != nullptr; }
  const Status& status() const { return status_; }

  // The note that the lock file keeps for the folder lock's holder, at most
  // kMaxNote bytes: the activity log's stamp. ReadNote gives "" when there
  // is none or it cannot be read; WriteNote("") clears it. A note written
  // half way by a killed holder reads as some other text.
  static constexpr size_t kMaxNote = 160;
  std::string ReadNote() const;
  Status WriteNote(std::string_view note);
  // The same, flushed to disk: a note that must outlive a power loss.
  Status WriteNoteDurably(std::string_view note);

 private:
  friend class Guard;
  Status status_;  // before lock_, which the take fills it with
  std::unique_ptr<Lock> lock_;
};

// The lock held for a write of a guarded name: the first parameter of
// Replacement::Write, ReplaceFile, CreateNewFile, RenameNew, RenameAside
// and RenameDurably, made at the call from the Lock or FolderLock that the
// caller holds, so that a write without a lock does not compile. It names
// the lock for that one call and is not kept: the caller goes on holding
// the lock until a Replacement is committed or dropped. A FolderLock that
// is not held gives a Guard that refuses every write.
class Guard {
 public:
  // Implicit, so that a call passes the lock itself.
  Guard(const Lock& lock) : lock_(&lock) {}
  Guard(const FolderLock& lock) : lock_(lock.lock_.get()) {}

  // Whether the lock is held and, where the table set by SetNameGuard
  // knows |path|, is the one that guards it. Where not, tells of the fault
  // in one line on standard error, and aborts in test programs.
  bool Guards(const std::string& path) const;
  // The lock's Lock::StillNamed, checked right before each rename or
  // removal that makes a change visible: a change made under a lock file
  // that lost its name could interleave with another holder's.
  Status StillNamed() const;

 private:
  friend class Replacement;
  const Lock* lock_;  // null: a folder lock that is not held
};

// Which lock guards |path|, among the names that the system writes: the
// lock's slot, or std::nullopt for a name it does not write (a temporary
// name, a name set aside, any other), which a Guard does not check.
using NameGuard = std::optional<uint64_t> (*)(const std::string& path);

// Sets the table that every Guard checks against, once, before the first
// write: the system's table of written names stands above this layer
// (account/written_names.h), which sets it when it is linked in. Until one
// is set, or with nullptr, a Guard checks only that its lock is held.
void SetNameGuard(NameGuard guard);

// A new content for |path| under its temporary name, made visible by Commit
// (steps 2 and 3 above). Only the holder of the lock that guards |path| may
// prepare one, since the temporary name is shared: it is given as |guard|.
class Replacement {
 public:
  // Writes |contents| to the temporary name of |path|, removing whatever
  // had that name first, and flushes it to disk. nullptr if it cannot be
  // written whole, with |status| a "replace" failure of |path|, or |guard|
  // does not guard |path| (Guard::Guards); no temporary file is left then.
  static std::unique_ptr<Replacement> Write(Guard guard, const std::string& path,
                                            std::string_view contents, Access access,
                                            Status* status = nullptr);
  // Removes the temporary file unless committed.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Renames the new content over |path| and flushes the folder. A "rename"
  // failure, with |path| as it was, if it cannot.
  Status Commit();

 private:
  Replacement(std::string path, const Lock* lock) : path_(std::move(path)), lock_(lock) {}
  std::string path_;
  const Lock* lock_;  // the guarding lock, checked again before the rename
  bool committed_ = false;
};

// Replaces |path| with |contents| in one step (Replacement::Write, then
// Commit), under |guard|, the lock that guards |path|. A "replace" failure,
// with |path| as it was and no temporary file left, if it cannot.
Status ReplaceFile(Guard guard, const std::string& path, std::string_view contents, Access access);

enum class CreateResult { kCreated, kExists, kFailed };

// Creates |path| holding |contents|, flushed to disk with its folder entry.
// The file appears under its name only when complete, and never replaces
// anything: kExists if something has the name, also when another program
// created it a moment before. |guard| is the lock that guards |path|,
// which every creator of the name holds: where the disk has no hard links
// (FAT, exFAT) the name is checked free under it. kFailed if it does not
// guard |path| (Guard::Guards), or with a "create" failure of |path| in
// |status|. With |text| unset, |contents| is written byte for byte on every
// platform (an image).
CreateResult CreateNewFile(Guard guard, const std::string& path, std::string_view contents,
                           Access access, bool text = true, Status* status = nullptr);

// The bytes that |text| takes in a file written with the line ends |end|.
uint64_t TextFileSize(std::string_view text, LineEnd end = kTextLineEnd);

// |text| with each "\n" stored as |end| asks.
std::string WithLineEnds(std::string_view text, LineEnd end);

// Renames |from| to |to| in one step, replacing |to| if it exists; a
// "rename" failure of |from| if it cannot.
Status RenameFile(const std::string& from, const std::string& to);

// Renames |from| over |to| as RenameFile does and flushes the folder's
// entries to disk (on Windows the move writes them through), so that a
// replacement whose content is on disk (File::Sync) survives a power loss:
// a replacement made without Replacement (the log's copy over the page),
// under |guard|, the lock that guards both names. A "rename" failure, with
// |to| as it was, if the rename fails or |guard| does not guard either name
// (Guard::Guards).
Status RenameDurably(Guard guard, const std::string& from, const std::string& to);

// Renames |from| to |to| only if nothing has the name |to|, in one step, and flushes the
// folder: kExists if something has it (never replaced), kFailed if the rename failed (a
// "rename" failure of |from| in |status|). Where the disk has no hard links and no such
// rename (FAT, exFAT) the name is checked free under |guard|, the lock that guards both
// names: kFailed, with nothing renamed, if it does not guard either (Guard::Guards).
CreateResult RenameNew(Guard guard, const std::string& from, const std::string& to,
                       Status* status = nullptr);

// Renames |path| aside to the first free name of |path| + |suffix|, then |path| + |suffix|
// + "-1", "-2" and so on, never replacing anything: the new name, or std::nullopt if it
// could not be renamed (nothing changed then), with a "rename" failure of |path| in
// |status|. Tries at most kMostAsideNames names, so that a folder that is full of them,
// or a rename that keeps failing, ends the search. Made under |guard|, the lock that
// guards |path|: std::nullopt if it does not (Guard::Guards).
constexpr int kMostAsideNames = 1000;
std::optional<std::string> RenameAside(Guard guard, const std::string& path,
                                       const std::string& suffix, Status* status = nullptr);
// Creates a new file holding |contents| (as CreateNewFile writes it) at the first free
// name of those RenameAside tries for |path|, never replacing anything: the set-aside copy
// of a part of |path|. The new name, or std::nullopt if none could be written (a "create"
// failure in |status|). Made under |guard|, the lock that guards |path|.
std::optional<std::string> CreateAside(Guard guard, const std::string& path,
                                       const std::string& suffix, std::string_view contents,
                                       Access access, Status* status = nullptr);

// Removes |path|, also a read-only file, and flushes the folder where the platform can
// (POSIX). OK if nothing has the name afterwards, also when nothing had it; a "remove"
// failure if it could not be removed (a folder at the name, a file that another program
// holds open for longer than a moment on Windows), which the caller takes as the file
// still being there.
Status RemoveFile(const std::string& path);
// The same for a removal that makes a change visible (a step of a journal),
// under |guard|, the lock that guards |path|: nothing is removed, with a
// "lock" failure, if the guard does not guard it (Guard::Guards) or its lock
// file lost its name (Guard::StillNamed).
Status RemoveFile(Guard guard, const std::string& path);

// Which lock guards |path|, a file of the working folder that the system
// writes through its temporary name: the lock's slot, or std::nullopt for a
// name the system does not write.
using TemporaryGuard = std::function<std::optional<uint64_t>(const std::string& path)>;

// Removes |name|, a regular file that a killed writer left, if the lock of
// |slot|, which guards it, is free at once: a file whose lock is held is its
// writer's. The operator is told of the removal, a recovery, or of why it
// failed.
void RemoveIfUnguarded(uint64_t slot, const std::string& name);

// Removes the temporary files that killed programs of this system left:
// every name of |names|, a listing of the working folder, that is the
// temporary name of a path that |guard| knows, if the lock that guards the
// path is free at once. A writer holds that lock from before its temporary
// file exists until it is renamed or removed, so a temporary file whose
// lock is free is no one's; one whose lock is held is left to its writer,
// and any other name is never touched (RemoveIfUnguarded).
void RemoveStaleTemporaries(const std::vector<std::string>& names, const TemporaryGuard& guard);

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_H_
