// A File read or written through the standard stream interfaces, for code
// that scans or copies a file a block at a time (the activity log page).
#ifndef ZELB_PLATFORM_FILE_STREAM_H_
#define ZELB_PLATFORM_FILE_STREAM_H_

#include <array>
#include <streambuf>

#include "platform/file.h"

namespace platform {

// Reads |file| from where it stands. A read error ends the stream as the
// end of the file would, and is told by failed().
class FileReadBuffer : public std::streambuf {
 public:
  explicit FileReadBuffer(File& file) : file_(file) {}
  bool failed() const { return failed_; }

 protected:
  int_type underflow() override;

 private:
  File& file_;
  std::array<char, 1 << 16> buffer_;
  bool failed_ = false;
};

// Appends to |file| a block at a time, with this platform's line ends. A
// block that cannot be appended whole is taken off again, and every later
// write fails; status() tells why.
class FileWriteBuffer : public std::streambuf {
 public:
  explicit FileWriteBuffer(File& file) : file_(file) { Reset(); }
  ~FileWriteBuffer() override { Flush(); }
  FileWriteBuffer(const FileWriteBuffer&) = delete;
  FileWriteBuffer& operator=(const FileWriteBuffer&) = delete;
  // The failure of the first block that could not be appended; OK while
  // none failed.
  const Status& status() const { return status_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override { return Flush() ? 0 : -1; }

 private:
  // Appends what the buffer holds; false once any block failed.
  bool Flush();
  void Reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  File& file_;
  std::array<char, 1 << 16> buffer_;
  Status status_;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_FILE_STREAM_H_
