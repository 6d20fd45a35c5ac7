#include "htmllog/page_scan.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kBlock = 64 * 1024;
// The longest line that can still be an end line: "</body>" and a CR.
constexpr size_t kLongestEndLine = 8;

bool IsEndLine(std::string_view line) {
  return line == "</body>" || line == "</html>";
}

// Follows the page piece by piece. A line is held back only while it is
// short enough to be an end line; a longer one is copied as it comes, all
// but a last CR, which may be the start of a CR LF.
class Scanner {
 public:
  explicit Scanner(std::ostream* copy) : copy_(copy) {}

  void Feed(const char* data, size_t size) {
    const char* end = data + size;
    while (data < end) {
      const void* newline = std::memchr(data, '\n', end - data);
      const char* stop = newline ? static_cast<const char*>(newline) : end;
      AddPiece(std::string_view(data, stop - data));
      offset_ += stop - data;
      data = stop;
      if (newline) {
        ++data;
        ++offset_;
        EndLine(true);
      }
    }
  }

  PageShape Finish(bool read_ok) {
    bool last_line_open = in_line_;
    if (in_line_) EndLine(false);
    PageShape shape;
    shape.read_ok = read_ok;
    shape.tail = has_tail_ ? tail_ : offset_;
    shape.cut_gives_copy = !end_line_before_tail_ && !crlf_ && !last_line_open;
    shape.open_end = last_line_open && !has_tail_;
    return shape;
  }

 private:
  void Emit(std::string_view bytes) {
    if (copy_) copy_->write(bytes.data(), bytes.size());
  }

  void AddPiece(std::string_view piece) {
    if (piece.empty()) return;
    in_line_ = true;
    if (long_) {
      EmitLong(piece);
      return;
    }
    short_.append(piece);
    if (short_.size() <= kLongestEndLine) return;
    long_ = true;
    EmitLong(short_);
    short_.clear();
  }

  void EmitLong(std::string_view bytes) {
    if (held_cr_) Emit("\r");
    held_cr_ = bytes.back() == '\r';
    if (held_cr_) bytes.remove_suffix(1);
    Emit(bytes);
  }

  // A CR is part of the line end only before an LF: the last line of a
  // page without a line end keeps a CR it ends with.
  void EndLine(bool terminated) {
    bool cr = held_cr_;
    bool end_line = false;
    if (!long_) {
      std::string_view line = short_;
      cr = terminated && !line.empty() && line.back() == '\r';
      if (cr) line.remove_suffix(1);
      end_line = IsEndLine(line);
      if (!end_line) Emit(line);
    } else if (cr && !terminated) {
      Emit("\r");
    }
    if (!end_line) Emit("\n");
    if (cr && terminated) crlf_ = true;
    if (end_line && !has_tail_) {
      has_tail_ = true;
      tail_ = line_start_;
    } else if (!end_line && has_tail_) {
      end_line_before_tail_ = true;
      has_tail_ = false;
    }
    short_.clear();
    long_ = false;
    held_cr_ = false;
    in_line_ = false;
    line_start_ = offset_;
  }

  std::ostream* copy_;
  uint64_t offset_ = 0;      // bytes read so far
  uint64_t line_start_ = 0;  // offset of the current line
  bool in_line_ = false;     // the current line has bytes
  std::string short_;        // the current line while it may be an end line
  bool long_ = false;        // the current line is too long for an end line
  bool held_cr_ = false;     // a long line's last CR, not yet copied
  bool has_tail_ = false;    // the lines since |tail_| are all end lines
  uint64_t tail_ = 0;
  bool end_line_before_tail_ = false;
  bool crlf_ = false;
};

}  // namespace

PageShape ScanPage(std::istream& in, std::ostream* copy) {
  Scanner scanner(copy);
  std::vector<char> block(kBlock);
  while (in.read(block.data(), block.size()) || in.gcount() > 0) {
    scanner.Feed(block.data(), static_cast<size_t>(in.gcount()));
  }
  return scanner.Finish(!in.bad());
}
