// Files and locks on Windows, with the rules of file.h as Windows has them:
//
// - Every file is opened with FILE_FLAG_OPEN_REPARSE_POINT, so that a
//   symlink or junction is opened itself, and a handle is kept only for a
//   disk file that is neither a directory nor a reparse point.
// - Text is written with CR LF line ends, as the C runtime's text mode
//   writes it; a text read turns CR LF back into "\n".
// - A rewrite is written whole under the one temporary name, flushed to
//   disk and moved over the file with MOVEFILE_WRITE_THROUGH, which returns
//   once the folder entry is on disk too: Windows has no folder flush of its
//   own. A new file is moved to its name the same way, without
//   MOVEFILE_REPLACE_EXISTING, which fails if the name is taken.
// - A move or a delete that another program blocks by holding the file open
//   for a moment is tried again; a delete is done once the name is gone,
//   which a handle that shares deletion holds until it is closed.
// - Windows has no file modes. Access::kOwnerOnly gives a new file a
//   protected access list that lets only the running user in, instead of
//   the list it would inherit from its folder; kShared keeps the inherited
//   one.
//
// The locks are LockFileEx locks on bytes of the lock file, which an SMB
// server honours for every client, released by UnlockFileEx or when the
// process ends. They hold only the lock file open, so that a locked file
// can be replaced while locked: Windows refuses to rename over a file that
// another process holds open.
#include <windows.h>
// <sddl.h> needs what <windows.h> defines.
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/file_impl-win32.h"
#include "platform/system_env.h"
#include "platform/system_error.h"
#include "platform/windows_text.h"

namespace platform {

const LineEnd kTextLineEnd = LineEnd::kCrLf;

namespace {

// A reader that holds the file open blocks a move or a delete for a moment:
// it is tried again for up to kConflictRetries * kConflictRetryMs milliseconds.
constexpr int kConflictRetries = 100;
constexpr DWORD kConflictRetryMs = 20;
// The most that one ReadFile or WriteFile call is asked to move.
constexpr size_t kMaxChunk = 1 << 20;
// Others may read, write, rename and delete a file while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// |stored| with each CR LF read as "\n".
std::string WithoutCrLf(std::string_view stored) {
  std::string text;
  text.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\r' && stored.substr(i + 1, 1) == "\n") continue;
    text += stored[i];
  }
  return text;
}

// The string form of the running user's security identifier, or "".
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  const ScopedHandle owned_token(token);
  alignas(TOKEN_USER) char buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return L"";
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return L"";
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

// What a new file is created with for |access|: for kOwnerOnly a protected
// access list that lets only the running user in, for kShared the list its
// folder hands down.
class NewFileSecurity {
 public:
  explicit NewFileSecurity(Access access) : owner_only_(access == Access::kOwnerOnly) {
    if (!owner_only_) return;
    const std::wstring sid = UserSid();
    if (sid.empty()) return;
    const std::wstring sddl = L"D:P(A;;FA;;;" + sid + L")";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                         &descriptor_, nullptr);
    attributes_.lpSecurityDescriptor = descriptor_;
  }
  ~NewFileSecurity() { LocalFree(descriptor_); }
  NewFileSecurity(const NewFileSecurity&) = delete;
  NewFileSecurity& operator=(const NewFileSecurity&) = delete;

  // False if the owner-only list could not be made: no file is created then.
  bool ready() const { return !owner_only_ || descriptor_ != nullptr; }
  // For CreateFileW: null for the inherited list.
  SECURITY_ATTRIBUTES* get() { return owner_only_ ? &attributes_ : nullptr; }

 private:
  bool owner_only_;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_ = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// Whether |file| is a disk file that is neither a directory nor a reparse
// point.
bool IsRegular(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Opens |path| with |rights| and |disposition|, sharing it as |share|
// allows, never following a reparse point, and keeps the handle only if it
// is a regular file. GetLastError() tells why not.
ScopedHandle OpenRegular(const std::wstring& path, DWORD rights, DWORD disposition,
                         SECURITY_ATTRIBUTES* security = nullptr, DWORD share = kShareAll) {
  ScopedHandle file(CreateFileW(path.c_str(), rights | FILE_READ_ATTRIBUTES, share, security,
                                disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
  if (!file.valid() || IsRegular(file.get())) return file;
  file = ScopedHandle();
  SetLastError(ERROR_INVALID_PARAMETER);
  return file;
}

// Opens |path| for writing with |disposition|; a file that this creates
// gets the access list of |access|.
ScopedHandle OpenToWrite(const std::wstring& path, DWORD disposition, Access access) {
  NewFileSecurity security(access);
  if (!security.ready()) return ScopedHandle();
  return OpenRegular(path, GENERIC_WRITE, disposition, security.get());
}

bool WriteAll(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(text.size(), kMaxChunk));
    DWORD written = 0;
    if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

// An OVERLAPPED that places a read or write of a synchronous handle at
// |offset|.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Puts the file pointer of a synchronous handle back where it stood: a read
// or write placed with an OVERLAPPED moves it.
class KeptPosition {
 public:
  explicit KeptPosition(HANDLE file) : file_(file) {
    const LARGE_INTEGER here = {};
    kept_ = SetFilePointerEx(file_, here, &position_, FILE_CURRENT) != 0;
  }
  ~KeptPosition() {
    if (kept_) SetFilePointerEx(file_, position_, nullptr, FILE_BEGIN);
  }
  KeptPosition(const KeptPosition&) = delete;
  KeptPosition& operator=(const KeptPosition&) = delete;

 private:
  HANDLE file_;
  LARGE_INTEGER position_ = {};
  bool kept_;
};

bool WriteAllAt(HANDLE file, uint64_t offset, std::string_view text) {
  const KeptPosition kept(file);
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(text.size(), kMaxChunk));
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (!WriteFile(file, text.data(), chunk, &written, &at) || written == 0) return false;
    text.remove_prefix(written);
    offset += written;
  }
  return true;
}

// Reads |file|, the file |path|, from where it stands into |contents|, at
// most |max_size| bytes. A "read" failure on a read error or when the file
// holds more.
Status ReadAllBounded(HANDLE file, const std::string& path, uint64_t max_size,
                      std::string* contents) {
  contents->clear();
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return LastError("read", path);
    if (n == 0) return Status();
    contents->append(buffer, n);
    if (contents->size() > max_size) return TooLarge("read", path);
  }
}

bool SeekTo(HANDLE file, uint64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

bool IsBriefConflict(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Calls |attempt| until it succeeds, trying again while another process holds the file at
// |name| open for a moment (or its delete is pending); a folder at |name| is no such
// moment. Leaves GetLastError() as the last attempt set it.
template <typename Attempt>
bool Retried(const std::wstring& name, Attempt attempt) {
  for (int tries = 0;; ++tries) {
    if (attempt()) return true;
    const DWORD error = GetLastError();
    if (!IsBriefConflict(error) || tries == kConflictRetries || IsFolder(name)) {
      SetLastError(error);
      return false;
    }
    Sleep(kConflictRetryMs);
  }
}

// MoveFileEx, written through to disk, tried again on a brief conflict.
bool Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
  return Retried(to, [&] {
    return MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

// Whether nothing has the name |path|. A name still there after its delete is a pending
// delete: another handle holds the file open, and it is gone when that is closed.
bool IsGone(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  return IsMissing(GetLastError());
}

// Deletes |path|, a read-only file too: Windows deletes none before its read-only
// attribute is cleared. A folder at the name stays. True if nothing has the name then.
bool Delete(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const DWORD kept = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & kept) == 0) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (!Retried(path, [&] { return DeleteFileW(path.c_str()) != 0; })) {
    return IsMissing(GetLastError());
  }
  return Retried(path, [&] { return IsGone(path); });
}

// Opens |path| as |mode| asks.
ScopedHandle OpenAs(const std::wstring& path, File::Mode mode, Access access) {
  switch (mode) {
    case File::Mode::kRead: return OpenRegular(path, GENERIC_READ, OPEN_EXISTING);
    case File::Mode::kAppend: return OpenToWrite(path, OPEN_ALWAYS, access);
    case File::Mode::kUpdate: return OpenRegular(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    case File::Mode::kReadWrite: {
      // Opened for writing too: Windows makes an exclusive lock on a handle
      // that may not write a shared one, under Wine at least. Without
      // FILE_SHARE_DELETE, so that no Windows program can remove or replace
      // the lock file while a program has it open; a program of another
      // system can, which NativeOpenFile::BearsName finds out.
      NewFileSecurity security(access);
      if (!security.ready()) return ScopedHandle();
      return OpenRegular(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, security.get(),
                         FILE_SHARE_READ | FILE_SHARE_WRITE);
    }
  }
  return ScopedHandle();
}

}  // namespace

Entry SystemFileSystem::LookUp(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return IsMissing(GetLastError()) ? Entry::kMissing : Entry::kOther;
  }
  const bool other = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
  return other ? Entry::kOther : Entry::kRegularFile;
}

ReadResult SystemFileSystem::ReadFile(const std::string& path, uint64_t max_size,
                                      std::string* contents, bool text, Status* status) {
  contents->clear();
  const ScopedHandle file = OpenRegular(Widen(path), GENERIC_READ, OPEN_EXISTING);
  if (!file.valid()) {
    const Status failed = LastOpenError("open", path);
    SetStatus(status, failed);
    return failed.missing() ? ReadResult::kMissing : ReadResult::kUnreadable;
  }
  Status read = ReadAllBounded(file.get(), path, max_size, contents);
  if (!read) {
    SetStatus(status, std::move(read));
    return ReadResult::kUnreadable;
  }
  if (text) *contents = WithoutCrLf(*contents);
  return ReadResult::kRead;
}

std::unique_ptr<OpenFile> SystemFileSystem::Open(const std::string& path, File::Mode mode,
                                                 Access access, Status* status) {
  ScopedHandle handle = OpenAs(Widen(path), mode, access);
  if (!handle.valid()) {
    SetStatus(status, LastOpenError("open", path));
    return nullptr;
  }
  return std::make_unique<NativeOpenFile>(std::move(handle), path);
}

Status NativeOpenFile::Failed(const char* operation) const { return LastError(operation, path_); }

Status NativeOpenFile::Append(uint64_t size, std::string_view bytes) {
  if (SeekTo(handle_.get(), size) && WriteAll(handle_.get(), bytes)) return Status();
  return Failed("write");
}

// Whatever had the name is deleted first; CREATE_NEW then fails on anything that could not be,
// rather than writing through it.
Status SystemFileSystem::WriteTemporary(const std::string& path, std::string_view contents,
                                        Access access, bool text) {
  const std::string name = TemporaryName(path);
  const std::wstring temporary = Widen(name);
  Delete(temporary);
  ScopedHandle file = OpenToWrite(temporary, CREATE_NEW, access);
  if (!file.valid()) return LastOpenError("create", name);
  const std::string bytes = WithLineEnds(contents, text ? LineEnd::kCrLf : LineEnd::kLf);
  Status written;
  if (!WriteAll(file.get(), bytes)) {
    written = LastError("write", name);
  } else if (!FlushFileBuffers(file.get())) {
    written = LastError("flush", name);
  }
  if (!file.Close() && written) written = LastError("flush", name);
  if (written) return written;
  Delete(temporary);
  return written;
}

void SystemFileSystem::RemoveTemporary(const std::string& path) {
  Delete(Widen(TemporaryName(path)));
}

int64_t NativeOpenFile::Read(char* buffer, size_t size, Status* status) {
  const DWORD chunk = static_cast<DWORD>(std::min(size, kMaxChunk));
  DWORD n = 0;
  if (::ReadFile(handle_.get(), buffer, chunk, &n, nullptr)) return n;
  SetStatus(status, Failed("read"));
  return -1;
}

int64_t NativeOpenFile::ReadAt(uint64_t offset, char* buffer, size_t size, Status* status) {
  const KeptPosition kept(handle_.get());
  OVERLAPPED at = At(offset);
  DWORD n = 0;
  const DWORD chunk = static_cast<DWORD>(std::min(size, kMaxChunk));
  if (::ReadFile(handle_.get(), buffer, chunk, &n, &at)) return n;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  SetStatus(status, Failed("read"));
  return -1;
}

Status NativeOpenFile::WriteAt(uint64_t offset, std::string_view bytes) {
  if (WriteAllAt(handle_.get(), offset, bytes)) return Status();
  return Failed("write");
}

int64_t NativeOpenFile::Size(Status* status) {
  LARGE_INTEGER size;
  if (GetFileSizeEx(handle_.get(), &size)) return size.QuadPart;
  SetStatus(status, Failed("read"));
  return -1;
}

Status NativeOpenFile::Truncate(uint64_t size) {
  if (SeekTo(handle_.get(), size) && SetEndOfFile(handle_.get())) return Status();
  return Failed("write");
}

Status NativeOpenFile::Sync() {
  return FlushFileBuffers(handle_.get()) != 0 ? Status() : Failed("flush");
}

Status NativeOpenFile::LockByte(uint64_t offset, bool wait) {
  OVERLAPPED at = At(offset);
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  // On a synchronous handle a waiting lock returns once it is had.
  if (LockFileEx(handle_.get(), flags, 0, 1, 0, &at) != 0) return Status();
  return Failed("lock");
}

void NativeOpenFile::UnlockByte(uint64_t offset) {
  OVERLAPPED at = At(offset);
  UnlockFileEx(handle_.get(), 0, 1, 0, &at);
}

Status SystemFileSystem::CreateEmptyFile(const std::string& path, Access access) {
  ScopedHandle file = OpenToWrite(Widen(path), CREATE_NEW, access);
  if (!file.valid()) return LastOpenError("create", path);
  return file.Close() ? Status() : LastError("create", path);
}

Status SystemFileSystem::RenameFile(const std::string& from, const std::string& to) {
  if (Move(Widen(from), Widen(to), MOVEFILE_REPLACE_EXISTING)) return Status();
  return LastError("rename", from);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails if the name is taken, on every disk.
CreateResult SystemFileSystem::RenameIfFree(const std::string& from, const std::string& to,
                                            Status* status) {
  if (Move(Widen(from), Widen(to), 0)) return CreateResult::kCreated;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return CreateResult::kExists;
  SetStatus(status, LastError("rename", from));
  return CreateResult::kFailed;
}

// The move writes the folder entry through: nothing more to flush.
Status SystemFileSystem::RenameOverDurably(const std::string& from, const std::string& to) {
  return RenameFile(from, to);
}

Status SystemFileSystem::RemoveFile(const std::string& path) {
  return Delete(Widen(path)) ? Status() : LastError("remove", path);
}

}  // namespace platform
