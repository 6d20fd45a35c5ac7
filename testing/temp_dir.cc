#include "testing/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace testing_support {

TempDir::TempDir() {
  previous_ = std::filesystem::current_path().string();
  std::random_device random;
  std::filesystem::path folder;
  // create_directory is false for a name that exists; other failures throw.
  do {
    folder = std::filesystem::temp_directory_path() / ("zelb-test-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(folder));
  // The user's alone, as the programs want their data folder.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  path_ = folder.string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream library throws on a read error (a /proc file whose process
  // ended meanwhile): that reads as no content.
  try {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return "";
  }
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace testing_support
