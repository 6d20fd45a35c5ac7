// What the file layer builds the same way on every platform.
#include "platform/file.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/env.h"
#include "platform/file_state.h"
#include "platform/file_system.h"
#include "platform/folder.h"
#include "platform/lock_wait.h"
#include "platform/operator_log.h"
#include "platform/system_error.h"

namespace platform {

const char kTemporarySuffix[] = ".new";
const char kLockFileName[] = "zelb.lock";

namespace {

// The locked bytes lie far beyond the note: a Windows lock bars reads and
// writes of the bytes it covers to every other handle.
constexpr uint64_t kLockArea = uint64_t{1} << 32;
// The note is padded with spaces to its whole size and ends with a line
// end, so that a shorter note leaves nothing of a longer one.
constexpr size_t kNoteSize = FolderLock::kMaxNote + 1;
// How many times a take locks the lock file anew after the name was taken
// from the file it had locked: only a program that keeps removing the lock
// file makes it give up.
constexpr int kMostLockTries = 100;

// The locks this process holds, in the order taken.
struct HeldLock {
  const Lock* lock;
  uint64_t slot;
  std::string name;
};
std::vector<HeldLock>& HeldLocks() {
  static std::vector<HeldLock> held;
  return held;
}

bool abort_on_lock_order_fault = false;
// The table of written names that every Guard checks against.
NameGuard name_guard = nullptr;

std::string LockName(uint64_t slot, std::string name) {
  if (!name.empty()) return name;
  return slot == kFolderLockSlot ? "folder lock" : "lock " + std::to_string(slot);
}

// |slot|'s lock as the lines of a long wait name it: "the account lock
// 12345", "the folder lock of the activity log".
std::string WaitedLockName(uint64_t slot, const std::string& name) {
  return slot == kFolderLockSlot ? "the folder lock of the activity log" : "the " + name;
}

// The held lock that a waiting take of |slot| would deadlock against: the
// folder lock under which nothing is waited for, or else the account's
// lock held beside which no other is waited for.
const HeldLock* OrderBreakingHolder(uint64_t slot) {
  const std::vector<HeldLock>& held = HeldLocks();
  for (const HeldLock& holder : held) {
    if (holder.slot == kFolderLockSlot) return &holder;
  }
  if (slot == kFolderLockSlot || held.empty()) return nullptr;
  return &held.back();
}

// Tells of a fault of the program's use of its locks in one line, |fault|;
// aborts in test programs. A message that cannot be written changes
// nothing: the lock or the write is refused anyway.
void ReportLockFault(const std::string& fault) {
  Complain("zelb: " + fault);
  if (abort_on_lock_order_fault) std::abort();
}

// The name under which |lock|, held, was taken.
std::string HeldLockName(const Lock* lock) {
  for (const HeldLock& holder : HeldLocks()) {
    if (holder.lock == lock) return holder.name;
  }
  return "";
}

// The failure of a write under a lock that does not guard |path|, which
// Guard::Guards has told of already.
Status Unguarded(const std::string& path) {
  return Status::Error("lock guard", path, "not held under the lock that guards it");
}

// Whether |guard| may now make a change of |names| visible: it guards each
// of them (Guard::Guards) and its lock file still bears its name
// (Guard::StillNamed).
Status MayChange(const Guard& guard, std::initializer_list<const std::string*> names) {
  for (const std::string* name : names) {
    if (!guard.Guards(*name)) return Unguarded(*name);
  }
  return guard.StillNamed();
}

}  // namespace

void AbortOnLockOrderFault(bool abort) { abort_on_lock_order_fault = abort; }

void SetNameGuard(NameGuard guard) { name_guard = guard; }

bool Guard::Guards(const std::string& path) const {
  if (!lock_) {
    ReportLockFault("lock guard: " + path + " written under a folder lock that is not held");
    return false;
  }
  const std::optional<uint64_t> guarding = name_guard ? name_guard(path) : std::nullopt;
  if (!guarding || *guarding == lock_->offset_ - kLockArea) return true;
  ReportLockFault("lock guard: " + path + " written under " + HeldLockName(lock_) + ", not " +
                  LockName(*guarding, ""));
  return false;
}

std::string TemporaryName(const std::string& path) { return path + kTemporarySuffix; }

namespace {

FileSystem& Files() { return Env::Default().Files(); }

}  // namespace

struct File::Impl {
  std::unique_ptr<OpenFile> file;
};

Entry LookUp(const std::string& path) { return Files().LookUp(path); }

ReadResult ReadFile(const std::string& path, uint64_t max_size, std::string* contents, bool text,
                    Status* status) {
  return Files().ReadFile(path, max_size, contents, text, status);
}

Status CreateEmptyFile(const std::string& path, Access access) {
  return Files().CreateEmptyFile(path, access);
}

Status RenameFile(const std::string& from, const std::string& to) {
  return Files().RenameFile(from, to);
}

Status RemoveFile(const std::string& path) { return Files().RemoveFile(path); }

Status RemoveFile(Guard guard, const std::string& path) {
  if (Status may = MayChange(guard, {&path}); !may) return may;
  return Files().RemoveFile(path);
}

std::optional<std::vector<std::string>> FolderEntries(const std::string& prefix, Status* status) {
  return Files().FolderEntries(prefix, status);
}

FolderAccess CheckWorkingFolder(Status* status) { return Files().CheckWorkingFolder(status); }

bool TrustWorkingFolder() {
  Status status;
  const FolderAccess access = CheckWorkingFolder(&status);
  if (access == FolderAccess::kReadableByOthers) {
    ReportLine(".: open: readable by group or others, who see the account numbers");
  }
  Report(status);
  return access != FolderAccess::kRefused;
}

bool ReadFileState(const File& file, FileState* state) {
  return file.impl_->file->ReadState(state);
}

bool ReadOpenedFileState(const File& file, FileState* state) {
  return file.impl_->file->OpenedState(state);
}

std::unique_ptr<File> File::Open(const std::string& path, Mode mode, Access access,
                                 Status* status) {
  std::unique_ptr<OpenFile> file = Files().Open(path, mode, access, status);
  if (!file) return nullptr;
  return std::unique_ptr<File>(new File(std::make_unique<Impl>(Impl{std::move(file)}), path));
}

File::File(std::unique_ptr<Impl> impl, std::string path)
    : impl_(std::move(impl)), path_(std::move(path)) {}

File::~File() = default;

int64_t File::Read(char* buffer, size_t size, Status* status) {
  return impl_->file->Read(buffer, size, status);
}

int64_t File::ReadAt(uint64_t offset, char* buffer, size_t size, Status* status) {
  return impl_->file->ReadAt(offset, buffer, size, status);
}

Status File::WriteAt(uint64_t offset, std::string_view text, LineEnd end) {
  return impl_->file->WriteAt(offset, WithLineEnds(text, end));
}

int64_t File::Size(Status* status) { return impl_->file->Size(status); }

Status File::Truncate(uint64_t size) { return impl_->file->Truncate(size); }

Status File::Sync() { return impl_->file->Sync(); }

Status File::LockByte(uint64_t offset, bool wait) { return impl_->file->LockByte(offset, wait); }

void File::UnlockByte(uint64_t offset) { impl_->file->UnlockByte(offset); }

Status File::Append(std::string_view text) {
  Status status;
  const int64_t size = Size(&status);
  if (size < 0) return Retold("write", path_, status);
  Status appended =
      impl_->file->Append(static_cast<uint64_t>(size), WithLineEnds(text, kTextLineEnd));
  // A write that failed part way is taken off again, so that the file keeps
  // its old size.
  if (!appended) Truncate(static_cast<uint64_t>(size));
  return appended;
}

Status File::AppendShared(std::string_view text) {
  Status status;
  const int64_t size = Size(&status);
  if (size < 0) return Retold("write", path_, status);
  Status appended =
      impl_->file->AppendOnce(static_cast<uint64_t>(size), WithLineEnds(text, kTextLineEnd));
  if (!appended) Truncate(static_cast<uint64_t>(size));
  return appended;
}

std::unique_ptr<Replacement> Replacement::Write(Guard guard, const std::string& path,
                                                std::string_view contents, Access access,
                                                Status* status) {
  if (!guard.Guards(path)) {
    SetStatus(status, Unguarded(path));
    return nullptr;
  }
  const Status written = Files().WriteTemporary(path, contents, access, true);
  if (!written) {
    SetStatus(status, Retold("replace", path, written));
    return nullptr;
  }
  return std::unique_ptr<Replacement>(new Replacement(path, guard.lock_));
}

Replacement::~Replacement() {
  if (!committed_) Files().RemoveTemporary(path_);
}

Status Replacement::Commit() {
  if (Status named = lock_->StillNamed(); !named) return named;
  const Status renamed = Files().RenameOverDurably(TemporaryName(path_), path_);
  committed_ = renamed.ok();
  return Retold("rename", path_, renamed);
}

CreateResult CreateNewFile(Guard guard, const std::string& path, std::string_view contents,
                           Access access, bool text, Status* status) {
  if (!guard.Guards(path)) {
    SetStatus(status, Unguarded(path));
    return CreateResult::kFailed;
  }
  if (LookUp(path) != Entry::kMissing) return CreateResult::kExists;
  const Status written = Files().WriteTemporary(path, contents, access, text);
  if (!written) {
    SetStatus(status, Retold("create", path, written));
    return CreateResult::kFailed;
  }
  Status renamed = guard.StillNamed();
  const CreateResult result =
      renamed ? Files().RenameIfFree(TemporaryName(path), path, &renamed) : CreateResult::kFailed;
  if (result == CreateResult::kFailed) SetStatus(status, Retold("create", path, renamed));
  if (result != CreateResult::kCreated) Files().RemoveTemporary(path);
  return result;
}

Status ReplaceFile(Guard guard, const std::string& path, std::string_view contents, Access access) {
  Status status;
  const std::unique_ptr<Replacement> replacement =
      Replacement::Write(guard, path, contents, access, &status);
  if (!replacement) return status;
  return Retold("replace", path, replacement->Commit());
}

Status RenameDurably(Guard guard, const std::string& from, const std::string& to) {
  if (Status may = MayChange(guard, {&from, &to}); !may) return may;
  return Files().RenameOverDurably(from, to);
}

CreateResult RenameNew(Guard guard, const std::string& from, const std::string& to,
                       Status* status) {
  if (Status may = MayChange(guard, {&from, &to}); !may) {
    SetStatus(status, std::move(may));
    return CreateResult::kFailed;
  }
  return Files().RenameIfFree(from, to, status);
}

namespace {

// The first of the set-aside names of |path| + |suffix| at which |make|
// makes something (kCreated): the name, or std::nullopt once |make| fails
// or no name is free, with |operation|'s failure of |path| in |status|.
std::optional<std::string> FirstFreeAside(
    const std::string& path, const std::string& suffix, const char* operation, Status* status,
    const std::function<CreateResult(const std::string& name)>& make) {
  for (int n = 0; n < kMostAsideNames; ++n) {
    std::string name = path + suffix;
    if (n > 0) name.append("-").append(std::to_string(n));
    switch (make(name)) {
      case CreateResult::kCreated: return name;
      case CreateResult::kFailed: return std::nullopt;
      case CreateResult::kExists: break;
    }
  }
  SetStatus(status, Status::Error(operation, path, "no free name to set it aside"));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RenameAside(Guard guard, const std::string& path,
                                       const std::string& suffix, Status* status) {
  if (Status may = MayChange(guard, {&path}); !may) {
    SetStatus(status, std::move(may));
    return std::nullopt;
  }
  return FirstFreeAside(path, suffix, "rename", status, [&](const std::string& name) {
    return Files().RenameIfFree(path, name, status);
  });
}

std::optional<std::string> CreateAside(Guard guard, const std::string& path,
                                       const std::string& suffix, std::string_view contents,
                                       Access access, Status* status) {
  if (!guard.Guards(path)) {
    SetStatus(status, Unguarded(path));
    return std::nullopt;
  }
  return FirstFreeAside(path, suffix, "create", status, [&](const std::string& name) {
    return CreateNewFile(guard, name, contents, access, /*text=*/true, status);
  });
}

uint64_t TextFileSize(std::string_view text, LineEnd end) {
  const uint64_t line_ends = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
  return text.size() + (end == LineEnd::kCrLf ? line_ends : 0);
}

std::string WithLineEnds(std::string_view text, LineEnd end) {
  if (end == LineEnd::kLf) return std::string(text);
  std::string stored;
  stored.reserve(TextFileSize(text, end));
  for (const char c : text) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

std::unique_ptr<Lock> Lock::Take(uint64_t slot, Wait wait, std::string name, Status* status) {
  name = LockName(slot, std::move(name));
  if (wait == Wait::kYes) {
    if (const HeldLock* holder = OrderBreakingHolder(slot)) {
      ReportLockFault("lock order: " + name + " wanted while " + holder->name + " is held");
      SetStatus(status, Status::Error("lock", kLockFileName, "out of the lock order"));
      return nullptr;
    }
  }
  const uint64_t offset = kLockArea + slot;
  // A lock granted on a file that lost the name while it was waited for
  // (removed, or replaced by another) excludes nobody: let go, and lock the
  // file that bears the name now.
  for (int tries = 0; tries < kMostLockTries; ++tries) {
    std::unique_ptr<File> file =
        File::Open(kLockFileName, File::Mode::kReadWrite, Access::kOwnerOnly, status);
    if (!file) return nullptr;
    // One try first, so that only a lock found busy is watched for a long
    // wait (platform/lock_wait.h).
    Status locked = file->LockByte(offset, false);
    std::optional<LockWait> waiting;
    if (!locked && wait == Wait::kYes) {
      waiting.emplace(WaitedLockName(slot, name));
      locked = file->LockByte(offset, true);
    }
    if (!locked) {
      SetStatus(status, std::move(locked));
      return nullptr;
    }
    Status named = file->impl_->file->BearsName();
    if (named) {
      std::unique_ptr<Lock> lock(new Lock(std::move(file), offset, std::move(name)));
      if (waiting) waiting->Granted();
      return lock;
    }
    SetStatus(status, std::move(named));
  }
  return nullptr;
}

std::unique_ptr<File> Lock::TryOnce(uint64_t offset, Status* status) {
  std::unique_ptr<File> file =
      File::Open(kLockFileName, File::Mode::kReadWrite, Access::kOwnerOnly, status);
  if (!file) return nullptr;
  Status locked = file->LockByte(offset, false);
  if (locked) locked = file->impl_->file->BearsName();
  if (locked) return file;
  SetStatus(status, std::move(locked));
  return nullptr;
}

std::unique_ptr<Lock> Lock::TryUncounted(uint64_t slot, Status* status) {
  const uint64_t offset = kLockArea + slot;
  std::unique_ptr<File> file = TryOnce(offset, status);
  if (!file) return nullptr;
  return std::unique_ptr<Lock>(new Lock(std::move(file), offset, LockName(slot, ""), false));
}

Status Lock::StillNamed() const { return file_->impl_->file->BearsName(); }

bool LockFileLost(const Status& status) {
  return status.cause() == std::string(kLockFileName) + " was removed or replaced";
}

Status Guard::StillNamed() const {
  if (!lock_) return Status::Error("lock", kLockFileName, "the folder lock is not held");
  return lock_->StillNamed();
}

Lock::Lock(std::unique_ptr<File> file, uint64_t offset, std::string name, bool counted)
    : file_(std::move(file)), offset_(offset), counted_(counted) {
  if (!counted_) return;
  // The operator's lines wait until the last lock is released, so that
  // the work under the lock is not slowed by them.
  if (HeldLocks().empty()) HoldLines(true);
  HeldLocks().push_back({this, offset_ - kLockArea, std::move(name)});
}

Lock::~Lock() {
  file_->UnlockByte(offset_);
  file_.reset();  // on POSIX closing it is what releases the lock
  if (!counted_) return;
  std::erase_if(HeldLocks(), [this](const HeldLock& holder) { return holder.lock == this; });
  if (HeldLocks().empty()) Flush();
}

FolderLock::FolderLock() : lock_(Lock::Take(kFolderLockSlot, Lock::Wait::kYes, "", &status_)) {}

std::string FolderLock::ReadNote() const {
  char buffer[kNoteSize];
  if (!lock_ || lock_->file_->ReadAt(0, buffer, kNoteSize) != static_cast<int64_t>(kNoteSize) ||
      buffer[kNoteSize - 1] != '\n') {
    return "";
  }
  const std::string_view note(buffer, kNoteSize - 1);
  return std::string(note.substr(0, note.find_last_not_of(' ') + 1));
}

namespace {

// Whether the lock file, opened as |file|, has names besides its own: a
// write of its note would reach the file linked to it as well. Told once
// a process.
bool LinkedElsewhere(const File& file) {
  FileState state;
  if (!ReadOpenedFileState(file, &state) || state.links <= 1) return false;
  static bool told = false;
  if (!told) ReportLine(std::string(kLockFileName) + ": write: has other hard links: no note kept");
  told = true;
  return true;
}

}  // namespace

Status FolderLock::WriteNote(std::string_view note) {
  if (!lock_) return status_;
  if (note.size() > kMaxNote) return TooLarge("write", kLockFileName);
  if (LinkedElsewhere(*lock_->file_)) {
    return Status::Error("write", kLockFileName, "has other hard links");
  }
  std::string padded(note);
  padded.resize(kNoteSize - 1, ' ');
  return lock_->file_->WriteAt(0, padded + "\n", LineEnd::kLf);
}

Status FolderLock::WriteNoteDurably(std::string_view note) {
  const Status written = WriteNote(note);
  return written ? lock_->file_->Sync() : written;
}

void RemoveStaleTemporaries(const std::vector<std::string>& names, const TemporaryGuard& guard) {
  const std::string_view suffix = kTemporarySuffix;
  for (const std::string& name : names) {
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::optional<uint64_t> slot = guard(name.substr(0, name.size() - suffix.size()));
    if (slot) RemoveIfUnguarded(*slot, name);
  }
}

void RemoveIfUnguarded(uint64_t slot, const std::string& name) {
  const std::unique_ptr<Lock> lock = Lock::Take(slot, Lock::Wait::kNo);
  if (!lock) return;
  // What is not a regular file was left by no writer of this system.
  if (LookUp(name) != Entry::kRegularFile) return;
  const Status removed = RemoveFile(name);
  if (!removed) {
    Report(removed);
    return;
  }
  ReportLine(name + ": left by a stopped program, removed");
}

}  // namespace platform
