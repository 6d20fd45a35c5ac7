// For tests of code that works on fixed file names in the working folder:
// each test runs in a new empty folder of its own, removed afterwards.
#ifndef ZELB_HTMLLOG_TEST_FOLDER_H_
#define ZELB_HTMLLOG_TEST_FOLDER_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class InTempFolder : public testing::Test {
 public:
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void Write(const std::string& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
  }

 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    std::random_device random;
    do {
      folder_ = fs::temp_directory_path() /
                ("zelb-htmllog-" + std::to_string(random()));
    } while (!fs::create_directory(folder_));
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }

  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;

 private:
  std::filesystem::path previous_;
};

#endif  // ZELB_HTMLLOG_TEST_FOLDER_H_
