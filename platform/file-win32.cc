// Files and locks on Windows.
//
// Text is written with CR LF line ends, as the C runtime's text mode writes
// it. A new or replacing file is written in full under a temporary name
// beside its own, flushed to disk, and then given its name with MoveFileEx:
// replacing the old file for ReplaceFile, and for CreateNewFile without
// MOVEFILE_REPLACE_EXISTING, which fails if the name exists.
//
// Access::kOwnerOnly gives the new file a protected access list that lets
// only the running user in, instead of the list it would inherit from its
// folder; kShared keeps the inherited one.
//
// The locks are named mutexes built from the full path, lower-cased, of the
// locked file or folder. Windows hands an abandoned mutex to the next
// waiter, so a killed holder blocks nobody. A mutex holds no file open, so
// a locked file can be replaced while locked; Windows refuses to rename
// over a file that another process holds open.
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/windows_text.h"

// <windows.h> names the ReplaceFile of its API with a macro.
#undef ReplaceFile

#include "platform/file.h"

namespace platform {
namespace {

constexpr int kMaxTemporaryTries = 100;
// A reader that holds the file open blocks a move for a moment: it is
// tried again for up to kMoveRetries * kMoveRetryMs milliseconds.
constexpr int kMoveRetries = 100;
constexpr DWORD kMoveRetryMs = 20;

std::string WithCrLf(std::string_view contents) {
  std::string text;
  text.reserve(contents.size() + contents.size() / 16);
  for (char c : contents) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

bool WriteAll(HANDLE file, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// The string form of the running user's security identifier, or "".
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  char buffer[256];
  DWORD size = 0;
  std::wstring sid;
  LPWSTR text = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

// A security descriptor whose protected access list lets only the running
// user in, or null if none could be made (the file then stays unwritten).
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() {
    const std::wstring sid = UserSid();
    if (sid.empty()) return;
    const std::wstring sddl = L"D:P(A;;FA;;;" + sid + L")";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                         &descriptor_, nullptr);
  }
  ~OwnerOnlySecurity() { LocalFree(descriptor_); }
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Creates a new temporary file beside |path| for writing. Sets |name|.
HANDLE CreateTemporary(const std::wstring& path, SECURITY_ATTRIBUTES* security,
                       std::wstring* name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kMaxTemporaryTries; ++attempt) {
    *name = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++) + L".tmp";
    const HANDLE file = CreateFileW(name->c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Writes |contents| to a new temporary file beside |path|, flushed to disk.
// Returns its name, or "" (and nothing left behind) on failure.
std::wstring WriteTemporary(const std::wstring& path, std::string_view contents,
                            Access access) {
  OwnerOnlySecurity owner_only;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, owner_only.get(), FALSE};
  SECURITY_ATTRIBUTES* security = nullptr;
  if (access == Access::kOwnerOnly) {
    if (owner_only.get() == nullptr) return L"";
    security = &attributes;
  }
  std::wstring name;
  const HANDLE file = CreateTemporary(path, security, &name);
  if (file == INVALID_HANDLE_VALUE) return L"";
  const bool written = WriteAll(file, WithCrLf(contents)) && FlushFileBuffers(file);
  if (CloseHandle(file) && written) return name;
  DeleteFileW(name.c_str());
  return L"";
}

bool IsBriefConflict(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

// MoveFileEx, tried again while another process holds |to| open for a
// moment. Leaves GetLastError() as the last attempt set it.
bool Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (!IsBriefConflict(error) || attempt == kMoveRetries) return false;
    Sleep(kMoveRetryMs);
    SetLastError(error);
  }
}

// A mutex named for |path|: the same for every spelling of the path that
// GetFullPathName resolves alike, whatever the letter case.
HANDLE LockFor(const std::wstring& path) {
  std::wstring full = FullPath(path);
  if (full.empty()) return nullptr;
  CharLowerBuffW(&full[0], static_cast<DWORD>(full.size()));
  // An object name may hold no backslash and is at most MAX_PATH long: the
  // path is named by its 64-bit FNV-1a hash.
  uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : full) {
    hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211ull;
  }
  wchar_t name[64];
  swprintf(name, 64, L"Local\\zelb-lock-%016llx", static_cast<unsigned long long>(hash));
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return nullptr;
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return mutex;
  CloseHandle(mutex);
  return nullptr;
}

void Unlock(HANDLE mutex) {
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What a LockedFile holds: its mutex and the name it reads.
struct HeldFile {
  HANDLE mutex;
  std::wstring path;
};

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view contents, Access access) {
  const std::wstring target = Widen(path);
  const std::wstring temporary = WriteTemporary(target, contents, access);
  if (temporary.empty()) return false;
  if (Move(temporary, target, MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(temporary.c_str());
  return false;
}

CreateResult CreateNewFile(const std::string& path, std::string_view contents, Access access) {
  const std::wstring target = Widen(path);
  const std::wstring temporary = WriteTemporary(target, contents, access);
  if (temporary.empty()) return CreateResult::kFailed;
  if (Move(temporary, target, 0)) return CreateResult::kCreated;
  const DWORD error = GetLastError();
  DeleteFileW(temporary.c_str());
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? CreateResult::kExists
                                                                     : CreateResult::kFailed;
}

bool TruncateFile(const std::string& path, uint64_t size) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER offset;
  offset.QuadPart = static_cast<LONGLONG>(size);
  const bool cut = SetFilePointerEx(file, offset, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  return CloseHandle(file) && cut;
}

uint64_t TextFileSize(std::string_view text) {
  return text.size() + static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

bool ReserveFileSize(const std::string& path, uint64_t size) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER current;
  bool room = GetFileSizeEx(file, &current) != 0;
  if (room && size > static_cast<uint64_t>(current.QuadPart)) {
    // Allocation beyond the end keeps the file's size; a full disk refuses
    // it. A file system that cannot allocate ahead is taken at its word.
    FILE_ALLOCATION_INFO allocation;
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    const bool allocated = SetFileInformationByHandle(file, FileAllocationInfo, &allocation,
                                                      sizeof allocation) != 0;
    const DWORD error = GetLastError();
    room = allocated || (error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL);
  }
  return CloseHandle(file) && room;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return Move(Widen(from), Widen(to), MOVEFILE_REPLACE_EXISTING);
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != 0; }

std::unique_ptr<LockedFile> LockedFile::Open(const std::string& path) {
  const std::wstring name = Widen(path);
  if (!IsFile(name)) return nullptr;
  const HANDLE mutex = LockFor(name);
  if (mutex == nullptr) return nullptr;
  // The file may have been removed while we waited.
  if (!IsFile(name)) {
    Unlock(mutex);
    return nullptr;
  }
  return std::unique_ptr<LockedFile>(
      new LockedFile(reinterpret_cast<intptr_t>(new HeldFile{mutex, name})));
}

LockedFile::~LockedFile() {
  HeldFile* held = reinterpret_cast<HeldFile*>(handle_);
  Unlock(held->mutex);
  delete held;
}

bool LockedFile::ReadAll(std::string* contents) {
  contents->clear();
  const HeldFile* held = reinterpret_cast<const HeldFile*>(handle_);
  const HANDLE file = CreateFileW(held->path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD n = 0;
  bool ok;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0) {
    contents->append(buffer, n);
  }
  CloseHandle(file);
  return ok;
}

FolderLock::FolderLock() : handle_(reinterpret_cast<intptr_t>(LockFor(L"."))) {}

FolderLock::~FolderLock() {
  if (handle_ != 0) Unlock(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace platform
