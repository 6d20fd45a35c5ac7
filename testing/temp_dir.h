// A fresh temporary folder for a test, entered on construction, left and
// removed with everything in it on destruction.
#ifndef ZELB_TESTING_TEMP_DIR_H_
#define ZELB_TESTING_TEMP_DIR_H_

#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// The whole content of |path|, or "" if it cannot be read.
std::string ReadFileText(const std::string& path);
// Creates or replaces |path| with |text|.
void WriteFileText(const std::string& path, const std::string& text);
// Whether |path| exists.
bool FileExists(const std::string& path);

}  // namespace testing_support

#endif  // ZELB_TESTING_TEMP_DIR_H_
