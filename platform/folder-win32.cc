#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <memory>
#include <vector>

#include "platform/system_env.h"
#include "platform/system_error.h"

namespace platform {

// Names come in the system's ANSI code page, as the bank's names are kept.
std::optional<std::vector<std::string>> SystemFileSystem::FolderEntries(const std::string& prefix,
                                                                        Status* status) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found = {};
  const HANDLE search = FindFirstFileA(".\\*", &found);
  if (search == INVALID_HANDLE_VALUE) {
    SetStatus(status, LastError("list", "."));
    return std::nullopt;
  }
  const std::unique_ptr<void, BOOL (*)(HANDLE)> owner(search, FindClose);
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
    names.push_back(name);
  } while (FindNextFileA(search, &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    SetStatus(status, LastError("list", "."));
    return std::nullopt;
  }
  return names;
}

namespace {

// What lets a holder add, remove or replace a folder's files, or give
// itself that right.
constexpr ACCESS_MASK kFolderWrites = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                      FILE_WRITE_DATA | DELETE | WRITE_DAC | WRITE_OWNER |
                                      GENERIC_WRITE | GENERIC_ALL;

// The process's own user, in |sid|; false if it cannot be told.
bool ProcessUser(std::vector<BYTE>* sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const std::unique_ptr<void, BOOL (*)(HANDLE)> owner(token, CloseHandle);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) return false;
  const PSID user_sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  sid->assign(static_cast<BYTE*>(user_sid), static_cast<BYTE*>(user_sid) + GetLengthSid(user_sid));
  return true;
}

// Whether |sid| may write the folder: the process's user, SYSTEM or the
// Administrators.
bool TrustedWriter(PSID sid, const std::vector<BYTE>& user) {
  return EqualSid(sid, const_cast<BYTE*>(user.data())) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Whether |dacl| lets anyone but a trusted writer write; a folder with no
// access list at all lets everyone.
bool OthersMayWrite(const ACL* dacl, const std::vector<BYTE>& user) {
  if (dacl == nullptr) return true;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(const_cast<ACL*>(dacl), i, &ace)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kFolderWrites) != 0 && !TrustedWriter(sid, user)) return true;
  }
  return false;
}

}  // namespace

// The folder's owner and access list, as Windows (or Wine, from the Unix
// modes) gives them. A folder readable by others is not told apart here:
// its listing is the user's to share.
FolderAccess SystemFileSystem::CheckWorkingFolder(Status* status) {
  std::vector<BYTE> user;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetNamedSecurityInfoW(L".", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, &dacl, nullptr, &descriptor);
  if (got != ERROR_SUCCESS) {
    SetLastError(got);
    SetStatus(status, LastError("open", "."));
    return FolderAccess::kRefused;
  }
  const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> owner(descriptor, LocalFree);
  if (!ProcessUser(&user)) {
    SetStatus(status, LastError("open", "."));
    return FolderAccess::kRefused;
  }
  if (OthersMayWrite(dacl, user)) {
    SetStatus(status, Status::Error("open", ".", "writable by others than its user"));
    return FolderAccess::kRefused;
  }
  return FolderAccess::kPrivate;
}

}  // namespace platform
