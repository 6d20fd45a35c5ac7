/*
 * Plays a file system out of two maps from names to shared nodes: the folder as it is now, and the
 * folder as last flushed. Counted operations first pass through MemoryEnv::Enter, which adds to
 * the counters and decides whether the stop or the one pending fault makes the call fail. Open
 * files keep their node and the epoch they were opened in, so they outlive a rename or removal but
 * not a Kill or Crash, which raises the epoch. Crash puts the flushed names and the synced
 * contents back and then does what Kill does.
 */
#include "testing/memory_env.h"

#include <algorithm>
#include <utility>

#include "platform/file_state.h"

namespace testing_support {

using platform::Access;
using platform::CreateResult;
using platform::Entry;
using platform::File;
using platform::ReadResult;
using platform::Status;

namespace {

constexpr char kMissingCause[] = "No such file or directory";
constexpr char kNotRegular[] = "not a regular file";
constexpr char kIsFolder[] = "Is a directory";
constexpr char kExistsCause[] = "File exists";
constexpr char kClosedCause[] = "Bad file descriptor";

// The true argument sets this failure apart from the others here, which leave it out; ReadFile
// asks missing() to tell an absent file from an unreadable one.
Status Missing(const char* operation, const std::string& path) {
  return Status::Error(operation, path, kMissingCause, true);
}

}  // namespace

// A name's file: its content now and as last synced, or something else.
struct MemoryEnv::Node {
  bool other = false;
  Access access = Access::kShared;
  std::string content;
  // Set from |content| by a successful Sync or WriteTemporary and by PutFile; Crash copies it
  // back.
  std::string synced;
  // Given once by NewNode, so a file that replaces another under the same name shows a different
  // number in ReadState.
  uint64_t number = 0;
  // Stands in for both file times in ReadState. It grows with each change of the content and each
  // Kill, and Crash does not set it back.
  int64_t changes = 0;
  int opens = 0;  // the open files of this power-on
  // The locked bytes and the open file that holds each.
  std::map<uint64_t, const MemoryFile*> locks;
};

// An open file on a node. The shared pointer keeps the node alive when its name is removed or
// replaced, and the environment must outlive the file, since even the destructor reads its epoch.
class MemoryEnv::MemoryFile final : public platform::OpenFile {
 public:
  MemoryFile(MemoryEnv* env, std::shared_ptr<Node> node, std::string path, bool writable)
      : env_(env),
        node_(std::move(node)),
        path_(std::move(path)),
        epoch_(env->epoch_),
        writable_(writable) {
    ++node_->opens;
  }
  // The locks go first, as they are kept by this object's address, which a later open file could
  // get. Kill has already set the count of opens to 0, so a file from an earlier epoch must not
  // lower it again.
  ~MemoryFile() override {
    ReleaseLocks();
    if (epoch_ == env_->epoch_) --node_->opens;
  }

  int64_t Read(char* buffer, size_t size, Status* status) override {
    // Only bytes actually read move the position; a failure (-1) or the end of the file (0) leaves
    // it.
    const int64_t n = ReadAt(position_, buffer, size, status);
    if (n > 0) position_ += static_cast<uint64_t>(n);
    return n;
  }
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, Status* status) override {
    Status entered;
    const int64_t n = CountedCopy(offset, buffer, size, &entered);
    // Outside the lock: |status| is the caller's to guard, as with the
    // system's files.
    if (n < 0) platform::SetStatus(status, std::move(entered));
    return n;
  }
  Status WriteAt(uint64_t offset, std::string_view bytes) override {
    // Enter lowers |keep| when a fault cuts the write. With 10 bytes and a ShortWrite of 4, Put
    // stores the first 4 and the failure is still returned; a plain fault gives 0, so nothing is
    // stored.
    size_t keep = bytes.size();
    Status entered = Enter(Call::kWrite, "write", &keep);
    Put(offset, bytes.substr(0, std::min(keep, bytes.size())));
    return entered;
  }
  // |size| is used as the offset to write at; it is not compared with the actual length of the
  // content.
  Status Append(uint64_t size, std::string_view bytes) override { return WriteAt(size, bytes); }
  Status AppendOnce(uint64_t size, std::string_view bytes) override { return WriteAt(size, bytes); }
  int64_t Size(Status* status) override {
    Status entered = Enter(Call::kRead, "read");
    if (entered) return static_cast<int64_t>(node_->content.size());
    platform::SetStatus(status, std::move(entered));
    return -1;
  }
  Status Truncate(uint64_t size) override {
    Status entered = Enter(Call::kWrite, "write");
    if (!entered) return entered;
    // A size beyond the end lengthens the file with zero bytes.
    node_->content.resize(static_cast<size_t>(size), '\0');
    ++node_->changes;
    return Status();
  }
  Status Sync() override {
    Status entered = Enter(Call::kSync, "flush");
    if (entered) node_->synced = node_->content;
    return entered;
  }
  Status LockByte(uint64_t offset, bool /*wait*/) override {
    Status entered = Enter(Call::kLock, "lock");
    if (!entered) return entered;
    // emplace leaves an existing holder in place, so |held| shows who has the byte. Taking a byte
    // that this file already holds succeeds, and a single UnlockByte then frees it.
    const auto [held, taken] = node_->locks.emplace(offset, this);
    if (taken || held->second == this) return Status();
    return Status::Error("lock", path_, kWouldWait);
  }
  void UnlockByte(uint64_t offset) override {
    const auto held = node_->locks.find(offset);
    // A byte held by another open file stays locked. Unlocking is not counted and cannot be made
    // to fail.
    if (held != node_->locks.end() && held->second == this) node_->locks.erase(held);
  }
  // Not counted as a call, so it neither uses up a fault nor fails after StopAfter; only a Kill or
  // Crash makes it false.
  bool ReadState(platform::FileState* state) const override {
    if (epoch_ != env_->epoch_) return false;
    state->number = node_->number;
    state->size = node_->content.size();
    state->modified = node_->changes;
    state->changed = node_->changes;
    return true;
  }
  bool OpenedState(platform::FileState* state) const override { return ReadState(state); }
  // Compares nodes, not just names: after another file is renamed over |path_|, the name exists
  // but leads to a different node, and this fails.
  Status BearsName() const override {
    const auto named = env_->names_.find(path_);
    if (epoch_ == env_->epoch_ && named != env_->names_.end() && named->second == node_) {
      return Status();
    }
    return Status::Error("lock", path_, path_ + " was removed or replaced");
  }

  // Drops this file's locks, as a close or a power loss does.
  void ReleaseLocks() {
    std::erase_if(node_->locks, [this](const auto& held) { return held.second == this; });
  }

 private:
  // ReadAt's count and copy, under the lock of the reads; -1 with
  // |entered| the failure.
  int64_t CountedCopy(uint64_t offset, char* buffer, size_t size, Status* entered) {
    // Parallel reads all change the counters and the pending fault in Enter, so the lock has to
    // cover that call as well as the copy.
    const std::lock_guard<std::mutex> hold(env_->reads_);
    *entered = Enter(Call::kRead, "read");
    if (!*entered) return -1;
    const std::string& content = node_->content;
    // This also keeps the subtraction below from wrapping. With 10 bytes of content, offset 8 and
    // size 5 copy 2 bytes, and offset 10 gives 0.
    if (offset >= content.size()) return 0;
    const size_t n = std::min(size, content.size() - static_cast<size_t>(offset));
    std::copy_n(content.data() + offset, n, buffer);
    return static_cast<int64_t>(n);
  }
  // Counts the call; a failure of |operation| if it fails, the file was
  // closed by a crash, or it writes a file opened to read.
  Status Enter(Call call, const char* operation, size_t* keep = nullptr) {
    // The environment comes first, so a call on a closed or read-only file is still counted, and a
    // stop or fault gives its own cause. A cause means failure here, while a Status that is true
    // means success.
    const std::optional<std::string> cause = env_->Enter(call, path_, "", keep);
    if (cause) return Status::Error(operation, path_, *cause);
    if (epoch_ != env_->epoch_) return Status::Error(operation, path_, kClosedCause);
    if (call == Call::kWrite && !writable_) return Status::Error(operation, path_, kClosedCause);
    // The environment leaves |keep| alone when the call passes; npos then means no limit, which
    // WriteAt cuts to the length of its bytes.
    if (keep) *keep = std::string::npos;
    return Status();
  }
  void Put(uint64_t offset, std::string_view bytes) {
    // WriteAt calls this even after a failed Enter, to store the part of a short write, so the
    // epoch and the mode are checked again here. Writing no bytes neither lengthens the file nor
    // counts as a change.
    if (bytes.empty() || epoch_ != env_->epoch_ || !writable_) return;
    std::string& content = node_->content;
    // A gap before |offset| is filled with zeros: 2 bytes written at offset 5 of a 3-byte file
    // make it 7 bytes long, with bytes 3 and 4 zero.
    if (content.size() < offset + bytes.size()) content.resize(offset + bytes.size(), '\0');
    content.replace(static_cast<size_t>(offset), bytes.size(), bytes);
    ++node_->changes;
  }

  MemoryEnv* const env_;
  const std::shared_ptr<Node> node_;
  // The name as opened. It does not follow a rename, and faults are matched against it.
  const std::string path_;
  const uint64_t epoch_;
  const bool writable_;
  uint64_t position_ = 0;
};

const char* MemoryEnv::CallName(Call call) {
  switch (call) {
    case Call::kOpen: return "open";
    case Call::kRead: return "read";
    case Call::kWrite: return "write";
    case Call::kSync: return "sync";
    case Call::kLock: return "lock";
    case Call::kLookUp: return "look up";
    case Call::kList: return "list";
    case Call::kCreate: return "create";
    case Call::kRename: return "rename";
    case Call::kRemove: return "remove";
    case Call::kFolderSync: return "folder sync";
  }
  return "";
}

MemoryEnv::MemoryEnv(int64_t now) : clock_(now) {}

MemoryEnv::~MemoryEnv() = default;

// Both maps share one node, so later writes are seen through either; what separates memory from
// disk is |content| against |synced|. An earlier file of this name keeps its node for those who
// have it open.
void MemoryEnv::PutFile(const std::string& name, std::string_view bytes) {
  std::shared_ptr<Node> node = NewNode(Access::kShared);
  node->content = std::string(bytes);
  node->synced = node->content;
  names_[name] = node;
  durable_[name] = node;
}

void MemoryEnv::PutOther(const std::string& name) {
  std::shared_ptr<Node> node = NewNode(Access::kShared);
  node->other = true;
  names_[name] = node;
  durable_[name] = node;
}

std::optional<std::string> MemoryEnv::Content(const std::string& name) const {
  const std::shared_ptr<Node> node = Find(name);
  if (!node || node->other) return std::nullopt;
  return node->content;
}

std::vector<std::string> MemoryEnv::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, node] : names_) names.push_back(name);
  return names;
}

void MemoryEnv::FailCall(Call call, int nth, std::string cause, std::string name) {
  // The calls to let pass come before the failing one: |nth| 3 stores 2, so two matching calls
  // succeed and the third fails.
  fault_ = Fault{call, nth - 1, std::move(cause), std::move(name), std::nullopt};
}

void MemoryEnv::ShortWrite(int nth, size_t bytes, std::string cause, std::string name) {
  // If |bytes| exceeds the length of the write, all of it is stored and the call fails
  // nonetheless.
  fault_ = Fault{Call::kWrite, nth - 1, std::move(cause), std::move(name), bytes};
}

// The limit is a total: with 7 calls made, StopAfter(2) sets 9, so calls 8 and 9 go through and
// the tenth fails.
void MemoryEnv::StopAfter(int calls) { stop_after_ = calls_ + calls; }

int MemoryEnv::calls(Call call) const {
  const auto found = calls_of_.find(call);
  return found == calls_of_.end() ? 0 : found->second;
}

void MemoryEnv::Crash() {
  // The names come back first, so that the contents reverted next, and the locks and opens that
  // Kill clears, are those of the restored folder. A file whose name was flushed but whose content
  // was never synced comes back empty.
  names_ = durable_;
  for (auto& [name, node] : names_) node->content = node->synced;
  Kill();
}

void MemoryEnv::Kill() {
  for (auto& [name, node] : names_) {
    node->locks.clear();
    node->opens = 0;
    // A state read before the stop thus differs from one read after it, even where the content is
    // the same.
    ++node->changes;
  }
  fault_.reset();
  stop_after_.reset();
  // Files opened earlier still exist as objects; the raised epoch is what makes their calls fail.
  // The call counters run on.
  ++epoch_;
}

// Returns nothing when the call may go ahead. The call is counted first, so failed calls count
// too, and a reached stop takes precedence over the fault and leaves it pending.
std::optional<std::string> MemoryEnv::Enter(Call call, const std::string& name,
                                            const std::string& other, size_t* keep) {
  ++calls_;
  ++calls_of_[call];
  if (stop_after_ && calls_ > *stop_after_) {
    if (keep) *keep = 0;
    return kStopped;
  }
  if (!fault_ || fault_->call != call) return std::nullopt;
  // Calls on other names must leave before the countdown below, or they would use up the calls
  // that the fault lets pass.
  if (!fault_->name.empty() && fault_->name != name && fault_->name != other) return std::nullopt;
  if (fault_->remaining-- > 0) return std::nullopt;
  Fault fault = std::move(*fault_);
  // A fault strikes once: cleared here, it lets a retry of the same call succeed. A stop, in
  // contrast, lasts until Kill or Crash.
  fault_.reset();
  if (keep) *keep = fault.keep.value_or(0);
  return fault.cause;
}

Status MemoryEnv::Check(Call call, const char* operation, const std::string& path,
                        const std::string& other) {
  const std::optional<std::string> cause = Enter(call, path, other);
  return cause ? Status::Error(operation, path, *cause) : Status();
}

std::shared_ptr<MemoryEnv::Node> MemoryEnv::Find(const std::string& name) const {
  const auto found = names_.find(name);
  return found == names_.end() ? nullptr : found->second;
}

std::shared_ptr<MemoryEnv::Node> MemoryEnv::NewNode(Access access) {
  auto node = std::make_shared<Node>();
  node->access = access;
  node->number = next_number_++;
  return node;
}

// |name| serves only to match a fault. The copy takes the pointers, not the contents, so a flushed
// name still needs its file synced to keep its bytes.
void MemoryEnv::FlushFolder(const std::string& name) {
  if (Enter(Call::kFolderSync, name)) return;
  durable_ = names_;
}

Status MemoryEnv::InUse(const std::shared_ptr<Node>& node, const char* operation,
                        const std::string& path) const {
  // A missing node passes, so RenameFile can ask about a target that does not exist.
  if (!keep_open_files_ || !node || node->opens == 0) return Status();
  return Status::Error(operation, path, kInUse);
}

// |from| must exist, or an empty pointer would enter the map. Holding the node across the erase
// lets a move onto the same name keep the file.
void MemoryEnv::MoveName(const std::string& from, const std::string& to) {
  std::shared_ptr<Node> node = names_[from];
  names_.erase(from);
  names_[to] = std::move(node);
}

std::unique_ptr<platform::OpenFile> MemoryEnv::Open(const std::string& path, File::Mode mode,
                                                    Access access, Status* status) {
  Status entered = Check(Call::kOpen, "open", path);
  if (!entered) {
    platform::SetStatus(status, std::move(entered));
    return nullptr;
  }
  std::shared_ptr<Node> node = Find(path);
  const bool creates = mode == File::Mode::kAppend || mode == File::Mode::kReadWrite;
  if (!node && !creates) {
    platform::SetStatus(status, Missing("open", path));
    return nullptr;
  }
  if (node && node->other) {
    platform::SetStatus(status, Status::Error("open", path, kNotRegular));
    return nullptr;
  }
  if (!node) {
    node = NewNode(access);
    // Only the current folder gets the name; until a folder flush, a Crash removes the file even
    // if it was synced.
    names_[path] = node;
  }
  return std::make_unique<MemoryFile>(this, std::move(node), path, mode != File::Mode::kRead);
}

Entry MemoryEnv::LookUp(const std::string& path) {
  // There is no Status to carry the failure, so it looks like a name that is not a regular file.
  if (Enter(Call::kLookUp, path)) return Entry::kOther;
  const std::shared_ptr<Node> node = Find(path);
  if (!node) return Entry::kMissing;
  return node->other ? Entry::kOther : Entry::kRegularFile;
}

ReadResult MemoryEnv::ReadFile(const std::string& path, uint64_t max_size, std::string* contents,
                               bool text, Status* status) {
  contents->clear();
  Status opened;
  const std::unique_ptr<platform::OpenFile> file =
      Open(path, File::Mode::kRead, Access::kShared, &opened);
  if (!file) {
    platform::SetStatus(status, opened);
    // Only an absent name is kMissing; a fault, a stop or a name from PutOther gives kUnreadable.
    return opened.missing() ? ReadResult::kMissing : ReadResult::kUnreadable;
  }
  Status read;
  const int64_t size = file->Size(&read);
  if (size < 0) {
    platform::SetStatus(status, std::move(read));
    return ReadResult::kUnreadable;
  }
  if (static_cast<uint64_t>(size) > max_size) {
    platform::SetStatus(status, Status::Error("read", path, "larger than allowed"));
    return ReadResult::kUnreadable;
  }
  *contents = Find(path)->content;
  // Read as the platform's own file system reads a text: its CR LF as "\n".
  if (text && platform::kTextLineEnd == platform::LineEnd::kCrLf) {
    // Only the CR is erased and the search goes on from the LF, so each pair is converted once: CR
    // CR LF becomes CR LF, not LF.
    for (size_t at = contents->find("\r\n"); at != std::string::npos;
         at = contents->find("\r\n", at)) {
      contents->erase(at, 1);
    }
  }
  return ReadResult::kRead;
}

Status MemoryEnv::WriteTemporary(const std::string& path, std::string_view text_or_bytes,
                                 Access access, bool text) {
  // Stored as the platform's own file system stores it: a text with the
  // platform's line ends.
  const std::string stored = text ? platform::WithLineEnds(text_or_bytes, platform::kTextLineEnd)
                                  : std::string(text_or_bytes);
  const std::string_view contents = stored;
  const std::string temporary = platform::TemporaryName(path);
  const std::shared_ptr<Node> there = Find(temporary);
  // Checked before the call is counted, so this refusal uses up neither a fault nor a step of
  // StopAfter.
  if (there && there->other) return Status::Error("create", temporary, kExistsCause);
  if (Status created = Check(Call::kCreate, "create", temporary); !created) return created;
  // A regular file left under the temporary name is replaced by a new node rather than refused or
  // overwritten in place.
  std::shared_ptr<Node> node = NewNode(access);
  names_[temporary] = node;
  size_t keep = contents.size();
  const std::optional<std::string> write_failed = Enter(Call::kWrite, temporary, "", &keep);
  node->content = std::string(contents.substr(0, write_failed ? keep : contents.size()));
  Status written;
  if (write_failed) {
    written = Status::Error("write", temporary, *write_failed);
  } else if (Status flushed = Check(Call::kSync, "flush", temporary); !flushed) {
    written = flushed;
  } else {
    // The bytes are now on disk but the name is not: a Crash before the next folder flush still
    // loses the file.
    node->synced = node->content;
    return Status();
  }
  // After a failed write or flush the name goes away, along with any part that a short write
  // stored.
  names_.erase(temporary);
  return written;
}

void MemoryEnv::RemoveTemporary(const std::string& path) {
  const std::string temporary = platform::TemporaryName(path);
  if (Enter(Call::kRemove, temporary)) return;
  const std::shared_ptr<Node> node = Find(temporary);
  if (node && !node->other) names_.erase(temporary);
}

Status MemoryEnv::CreateEmptyFile(const std::string& path, Access access) {
  if (Status created = Check(Call::kCreate, "create", path); !created) return created;
  if (Find(path)) return Status::Error("create", path, kExistsCause);
  names_[path] = NewNode(access);
  return Status();
}

Status MemoryEnv::RenameFile(const std::string& from, const std::string& to) {
  if (Status renamed = Check(Call::kRename, "rename", from, to); !renamed) return renamed;
  const std::shared_ptr<Node> source = Find(from);
  if (!source) return Missing("rename", from);
  const std::shared_ptr<Node> target = Find(to);
  if ((target && target->other) || source->other) return Status::Error("rename", from, kIsFolder);
  for (const std::shared_ptr<Node>& node : {source, target}) {
    // The failure names |from| even when it is the target that is open.
    if (Status in_use = InUse(node, "rename", from); !in_use) return in_use;
  }
  MoveName(from, to);
  return Status();
}

Status MemoryEnv::RenameOverDurably(const std::string& from, const std::string& to) {
  Status renamed = RenameFile(from, to);
  // Only a rename that succeeded is flushed, so a failed one makes no kFolderSync call.
  if (renamed) FlushFolder(to);
  return renamed;
}

CreateResult MemoryEnv::RenameIfFree(const std::string& from, const std::string& to,
                                     Status* status) {
  Status renamed = Check(Call::kRename, "rename", from, to);
  if (renamed && !Find(from)) renamed = Missing("rename", from);
  if (renamed) renamed = InUse(Find(from), "rename", from);
  if (!renamed) {
    platform::SetStatus(status, std::move(renamed));
    return CreateResult::kFailed;
  }
  // An occupied target is a result of its own, with |status| left untouched. Since the target is
  // never replaced, only the source had to be checked for being open.
  if (Find(to)) return CreateResult::kExists;
  MoveName(from, to);
  FlushFolder(to);
  return CreateResult::kCreated;
}

Status MemoryEnv::RemoveFile(const std::string& path) {
  if (Status removed = Check(Call::kRemove, "remove", path); !removed) return removed;
  const std::shared_ptr<Node> node = Find(path);
  // Removing an absent file succeeds, without a folder flush.
  if (!node) return Status();
  if (node->other) return Status::Error("remove", path, kIsFolder);
  if (Status in_use = InUse(node, "remove", path); !in_use) return in_use;
  names_.erase(path);
  FlushFolder(path);
  return Status();
}

std::optional<std::vector<std::string>> MemoryEnv::FolderEntries(const std::string& prefix,
                                                                 Status* status) {
  // The listing is counted under the name ".", so a fault meant for kList must give that name or
  // none.
  if (Status listed = Check(Call::kList, "list", "."); !listed) {
    platform::SetStatus(status, std::move(listed));
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const auto& [name, node] : names_) {
    // An empty prefix matches all names, and names from PutOther are listed as well.
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace testing_support
