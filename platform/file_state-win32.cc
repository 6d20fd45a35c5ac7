// A file's state on Windows: its number in the volume, size, last write
// time and change time. Windows counts times in 100-nanosecond ticks since
// 1601; the state counts them since 1970, as POSIX does, so that both
// platforms tell one file on a shared folder alike. And whether the lock
// file still bears its name.
#include "platform/file_impl-win32.h"
#include "platform/file_state.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

// The ticks from 1601 to 1970.
constexpr int64_t kTicksTo1970 = 116444736000000000;

// Whether |a| and |b| tell one file: the same volume and file index.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool NativeOpenFile::ReadState(FileState* state) const {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO times;
  const HANDLE handle = handle_.get();
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
    return false;
  }
  state->number = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  state->size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  state->modified = times.LastWriteTime.QuadPart - kTicksTo1970;
  state->changed = times.ChangeTime.QuadPart - kTicksTo1970;
  state->links = info.nNumberOfLinks;
  return true;
}

// The lock file is opened without FILE_SHARE_DELETE (kReadWrite), so that
// no Windows program can remove or rename it while this one has it open;
// but a program of another system that shares the folder (a Linux machine,
// or a Linux program under Wine) can. So the handle's file, still linked,
// is compared with the one that bears the name now, opened for its
// attributes only and sharing everything, which never blocks anyone. Four
// calls: GetFileInformationByHandle on the handle, CreateFileW on the name,
// GetFileInformationByHandle on that, CloseHandle; two where the name is
// gone, one where the handle's file has no name left. No cheaper call
// tells a file's index by its name on every Windows and under Wine.
Status NativeOpenFile::BearsName() const {
  BY_HANDLE_FILE_INFORMATION held;
  BY_HANDLE_FILE_INFORMATION named;
  if (GetFileInformationByHandle(handle_.get(), &held) && held.nNumberOfLinks > 0) {
    const ScopedHandle name(CreateFileW(Widen(path_).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
    if (name.valid() && GetFileInformationByHandle(name.get(), &named) && SameFile(held, named)) {
      return Status();
    }
  }
  return Status::Error("lock", path_, path_ + " was removed or replaced");
}

}  // namespace platform
