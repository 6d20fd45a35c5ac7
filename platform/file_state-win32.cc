// Windows lets a user set every time of a file, its change time too, so no
// state read here would prove a file unchanged: the callers look at the
// whole file every time. A file's number in the volume's change journal
// would tell, but the journal is not kept on every volume.
#include "platform/file_state.h"

namespace platform {

bool ReadFileState(const File& /*file*/, FileState* /*state*/) { return false; }

bool ReadFolderNote(const std::string& /*name*/, std::string* /*value*/) { return false; }

bool WriteFolderNote(const std::string& /*name*/, std::string_view /*value*/) { return false; }

void RemoveFolderNote(const std::string& /*name*/) {}

}  // namespace platform
