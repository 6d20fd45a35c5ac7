// The names in the working folder.
#ifndef ZELB_PLATFORM_FOLDER_H_
#define ZELB_PLATFORM_FOLDER_H_

#include <string>
#include <vector>

namespace platform {

// The names of the entries of the working folder that start with |prefix|,
// in no particular order, without "." and "..". Empty if the folder cannot
// be read. Names are what they are: a name may stand for anything, and may
// be gone by the time it is used.
std::vector<std::string> FolderEntries(const std::string& prefix = "");

}  // namespace platform

#endif  // ZELB_PLATFORM_FOLDER_H_
