// What the file layer builds the same way on every platform.
#include "platform/file.h"

namespace platform {

bool ReplaceFile(const std::string& path, std::string_view contents, Access access) {
  const std::unique_ptr<Replacement> replacement = Replacement::Write(path, contents, access);
  return replacement && replacement->Commit();
}

}  // namespace platform
