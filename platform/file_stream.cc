/*
 * Moves a File's bytes through 65536-byte buffers: underflow refills the drained one, Flush
 * appends the filled one.
 */
#include "platform/file_stream.h"

#include <string_view>

namespace platform {

FileReadBuffer::int_type FileReadBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const int64_t n = file_.Read(buffer_.data(), buffer_.size());
  if (n <= 0) {
    // Stays set, so a later read that meets the end cannot hide an earlier error.
    failed_ = failed_ || n < 0;
    return traits_type::eof();
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(*gptr());
}

FileWriteBuffer::int_type FileWriteBuffer::overflow(int_type c) {
  if (!Flush()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

bool FileWriteBuffer::Flush() {
  const std::string_view block(pbase(), static_cast<size_t>(pptr() - pbase()));
  // Moves only the pointers, so |block| still views its bytes; once a block failed, later ones are
  // dropped here.
  Reset();
  if (status_.ok() && !block.empty()) status_ = file_.Append(block);
  return status_.ok();
}

}  // namespace platform
