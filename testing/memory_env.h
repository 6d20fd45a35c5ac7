// An environment whose working folder is held in memory, for tests that put
// the file system in a state of their choosing: a call that fails, a write
// cut short, a program that stops at any call and a machine that loses
// power. Its clock is a FakeClock's.
//
// The folder holds named regular files and names that stand for something
// else (a FIFO, a directory: PutOther), which every call treats as the
// real file system treats a name it refuses. A text is stored with the
// platform's line ends (CR LF on Windows) and read back whole (ReadFile in
// text mode) with "\n", as the platform's own file system does.
//
// Byte locks belong to one open file, as OFD locks do: two opens of the
// same file exclude each other, also within the process. A take that
// would wait for another open's lock fails at once instead ("lock",
// kWouldWait), since nothing else of the one thread could release it.
//
// Calls. Every step of the file system counts as one or more calls of a
// kind (Call), in the order made: an open is kOpen; Read, ReadAt and Size
// kRead; WriteAt, Append, AppendOnce and Truncate kWrite; Sync kSync; a lock
// kLock; LookUp kLookUp; ReadFile kOpen then kRead; FolderEntries kList;
// CreateEmptyFile kCreate; WriteTemporary kCreate, kWrite and kSync;
// RemoveTemporary kRemove; RenameFile kRename; RenameOverDurably and
// RenameIfFree kRename then kFolderSync; RemoveFile kRemove then
// kFolderSync. A call that fails does nothing (a short write aside) and
// gives the Status that the file layer gives for the system's error.
// A kFolderSync that fails is not told, as the platform does not tell it.
//
// Windows' rule, where a test asks for it (KeepOpenFilesInPlace): a file
// that is open cannot be renamed, renamed over or removed (kInUse), as
// Windows refuses it while another program holds the file open for longer
// than a moment.
//
// Threads. ReadAt may be called from several threads at once, as the log's
// page is scanned in parts; every other call from one thread at a time.
//
// Crashes. What is on "disk" is: a file's content as of its last Sync (or
// the WriteTemporary that made it), and the folder's names as of the last
// folder flush (kFolderSync), which makes every name of the folder durable
// at once. Crash() drops everything else: each file's content reverts to
// what it was at its last sync, and each rename, creation or removal made
// since the last folder flush is undone. Files put in place by PutFile and
// PutOther are on disk at once.
#ifndef ZELB_TESTING_MEMORY_ENV_H_
#define ZELB_TESTING_MEMORY_ENV_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/file_system.h"
#include "testing/fake_clock.h"

namespace testing_support {

class MemoryEnv final : public platform::Env, private platform::FileSystem {
 public:
  enum class Call {
    kOpen,
    kRead,
    kWrite,
    kSync,
    kLock,
    kLookUp,
    kList,
    kCreate,
    kRename,
    kRemove,
    kFolderSync
  };
  static constexpr Call kEveryCall[] = {
      Call::kOpen, Call::kRead,   Call::kWrite,  Call::kSync,   Call::kLock,      Call::kLookUp,
      Call::kList, Call::kCreate, Call::kRename, Call::kRemove, Call::kFolderSync};
  // "open", "read", ... "folder sync": for a test's trace.
  static const char* CallName(Call call);
  // The cause of a waiting lock that another open holds.
  static constexpr char kWouldWait[] = "held by another open file";
  // The cause of a rename or removal of an open file under Windows' rule.
  static constexpr char kInUse[] =
      "The process cannot access the file because it is being used by another process.";
  // The cause of every call after a stop.
  static constexpr char kStopped[] = "the program stopped";

  // An empty folder, its clock standing at |now|.
  explicit MemoryEnv(int64_t now = 0);
  ~MemoryEnv() override;

  // The folder's regular file |name| holding |bytes|, on disk, or a name
  // that stands for something else.
  void PutFile(const std::string& name, std::string_view bytes);
  void PutOther(const std::string& name);
  // The content of the regular file |name| as the folder has it now;
  // std::nullopt if no regular file has the name.
  std::optional<std::string> Content(const std::string& name) const;
  // Every name of the folder, in order.
  std::vector<std::string> Names() const;

  // Makes the |nth| call of |call| from now on (1 the next) fail with
  // |cause|, counting only the calls on |name| where it is not empty (a
  // rename's name is either of its two). One fault at a time: a new one
  // replaces the last.
  void FailCall(Call call, int nth, std::string cause, std::string name = "");
  // The same for a kWrite that writes its first |bytes| bytes and fails.
  void ShortWrite(int nth, size_t bytes, std::string cause, std::string name = "");
  // After |calls| more calls every further call fails with kStopped.
  void StopAfter(int calls);
  // Whether the stop is reached: the program is taken to have died, so
  // that a test's stand-in for another of its services fails too.
  bool stopped() const { return stop_after_ && calls_ >= *stop_after_; }
  // Whether Windows' rule holds: off at first.
  void KeepOpenFilesInPlace(bool keep) { keep_open_files_ = keep; }

  // The calls made so far, of every kind, and of one kind.
  int calls() const { return calls_; }
  int calls(Call call) const;

  // The machine lost power: whatever was not on disk is dropped (see
  // above), every open file is closed for good (its calls fail, its locks
  // are gone), and the stop and the fault are cleared.
  void Crash();
  // The program was killed: every open file is closed for good (its calls
  // fail, its locks are gone), and the stop and the fault are cleared;
  // whatever it wrote stays, as the system keeps it.
  void Kill();

  platform::DateTime LocalDateTime() override { return clock_.LocalDateTime(); }
  int64_t SecondsSinceEpoch() override { return clock_.SecondsSinceEpoch(); }
  void SleepSeconds(int64_t seconds) override { clock_.SleepSeconds(seconds); }
  platform::FileSystem& Files() override { return *this; }

 private:
  struct Node;
  class MemoryFile;

  std::unique_ptr<platform::OpenFile> Open(const std::string& path, platform::File::Mode mode,
                                           platform::Access access,
                                           platform::Status* status) override;
  platform::Entry LookUp(const std::string& path) override;
  platform::ReadResult ReadFile(const std::string& path, uint64_t max_size, std::string* contents,
                                bool text, platform::Status* status) override;
  platform::Status WriteTemporary(const std::string& path, std::string_view contents,
                                  platform::Access access, bool text) override;
  void RemoveTemporary(const std::string& path) override;
  platform::Status CreateEmptyFile(const std::string& path, platform::Access access) override;
  platform::Status RenameFile(const std::string& from, const std::string& to) override;
  platform::Status RenameOverDurably(const std::string& from, const std::string& to) override;
  platform::CreateResult RenameIfFree(const std::string& from, const std::string& to,
                                      platform::Status* status) override;
  platform::Status RemoveFile(const std::string& path) override;
  std::optional<std::vector<std::string>> FolderEntries(const std::string& prefix,
                                                        platform::Status* status) override;
  // The folder in memory is the test's alone.
  platform::FolderAccess CheckWorkingFolder(platform::Status* /*status*/) override {
    return platform::FolderAccess::kPrivate;
  }

  // Counts a call of |call| on |name| (and |other|); the cause it fails
  // with, if it fails. |keep| gets the bytes a short write writes.
  std::optional<std::string> Enter(Call call, const std::string& name,
                                   const std::string& other = "", size_t* keep = nullptr);
  // Enter as a Status of |operation| on |path|.
  platform::Status Check(Call call, const char* operation, const std::string& path,
                         const std::string& other = "");
  std::shared_ptr<Node> Find(const std::string& name) const;
  std::shared_ptr<Node> NewNode(platform::Access access);
  void FlushFolder(const std::string& name);
  // A failure of |operation| on |path| if Windows' rule holds and |node|
  // is open.
  platform::Status InUse(const std::shared_ptr<Node>& node, const char* operation,
                         const std::string& path) const;
  // The unflushed rename of |from| over |to|, whose checks are done.
  void MoveName(const std::string& from, const std::string& to);

  struct Fault {
    Call call;
    int remaining;  // calls of |call| to pass before the failing one
    std::string cause;
    std::string name;
    std::optional<size_t> keep;  // a short write's bytes
  };

  FakeClock clock_;
  std::mutex reads_;                                      // held by each ReadAt
  std::map<std::string, std::shared_ptr<Node>> names_;    // the folder now
  std::map<std::string, std::shared_ptr<Node>> durable_;  // as last flushed
  std::optional<Fault> fault_;
  std::optional<int> stop_after_;
  int calls_ = 0;
  std::map<Call, int> calls_of_;
  uint64_t next_number_ = 1;
  uint64_t epoch_ = 0;  // which power-on an open file was made in
  bool keep_open_files_ = false;
};

}  // namespace testing_support

#endif  // ZELB_TESTING_MEMORY_ENV_H_
