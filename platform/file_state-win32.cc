// A file's state on Windows: its number in the volume, size, last write
// time and change time. Windows counts times in 100-nanosecond ticks since
// 1601; the state counts them since 1970, as POSIX does, so that both
// platforms tell one file on a shared folder alike.
#include "platform/file_impl-win32.h"
#include "platform/file_state.h"

namespace platform {
namespace {

// The ticks from 1601 to 1970.
constexpr int64_t kTicksTo1970 = 116444736000000000;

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
  return true;
}

// The lock file is opened without FILE_SHARE_DELETE (kReadWrite), so that
// no program can remove or rename it while this one has it open: it bears
// its name for as long as the handle lives.
Status NativeOpenFile::BearsName() const { return Status(); }

}  // namespace platform
