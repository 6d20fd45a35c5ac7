// The steps of the file layer that each platform does its own way, for
// platform/file.cc, which builds file.h on them, and the platform's own
// file-posix.cc or file-win32.cc, which defines them. No other file
// includes this one.
#ifndef ZELB_PLATFORM_FILE_PRIMITIVES_H_
#define ZELB_PLATFORM_FILE_PRIMITIVES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/status.h"

#ifdef _WIN32
#include "platform/file_impl-win32.h"
#else
#include "platform/file_impl-posix.h"
#endif

namespace platform {

// |path| + kTemporarySuffix: where a rewrite or a new file of |path| is
// written before it is renamed to |path|.
std::string TemporaryName(const std::string& path);

// Opens |path| as |mode| asks, with the rules of File::Open: only a regular
// file, a symlink never followed, a FIFO never waited for; a file that it
// creates gets |access|. An invalid NativeFile if it cannot, with the
// system's last error set for LastOpenError (platform/system_error.h).
NativeFile OpenNative(const std::string& path, File::Mode mode, Access access);

// Writes |bytes|, already in their stored line ends, whole at the end of
// |file|, which holds |size| bytes (on POSIX where the descriptor stands:
// the end, for kAppend). False if not all of them were written, with the
// system's last error set: the file may then hold any part of them after
// its |size| bytes.
bool AppendBytes(const NativeFile& file, uint64_t size, std::string_view bytes);

// Whether |file|, |size| bytes long, can grow to |wanted| bytes, more than
// |size|: within the process's file-size limit, where the platform has one,
// and the room of its disk. Changes neither the file's size nor its content.
// A "write" failure of |path|, the file's name, if it cannot.
Status CanGrow(const NativeFile& file, const std::string& path, uint64_t size, uint64_t wanted);

// Writes |contents| to TemporaryName(|path|), created afresh with |access|
// (whatever had the name is removed first), flushed to disk and closed. With
// |text| set, "\n" is stored as the platform's line end; unset, byte for
// byte. A failure of the step that failed ("create", "write", "flush" of
// the temporary name), with no temporary file left, if any step fails.
Status WriteTemporary(const std::string& path, std::string_view contents, Access access, bool text);

// RenameDurably without its guard: renames |from| over |to| and flushes
// the folder's entries to disk. A "rename" failure of |from| if it cannot.
Status RenameOverDurably(const std::string& from, const std::string& to);

// RenameNew without its guard: renames |from| to |to| only if nothing has
// the name |to|, in one step, and flushes the folder; where the disk has no
// hard links and no such rename the name is checked free, under the lock
// that the caller holds. kFailed with a "rename" failure in |status|.
CreateResult RenameIfFree(const std::string& from, const std::string& to,
                          Status* status = nullptr);

// Removes TemporaryName(|path|), if it is there, for a rewrite or a creation
// that gives up. The folder is not flushed, and a failure is not told: what
// it leaves is a stale temporary file (see RemoveStaleTemporaries).
void RemoveTemporary(const std::string& path);

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_PRIMITIVES_H_
