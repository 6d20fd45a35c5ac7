#include "htmllog/page_scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kBlock = size_t{64} * 1024;
// The longest line that can still be an end line: "</body>" and a CR.
constexpr size_t kLongestEndLine = 8;
// The bytes from a line's start that tell whether it is an end line.
constexpr size_t kAhead = kLongestEndLine + 1;

bool IsEndLine(std::string_view line) {
  return line == "</body>" || line == "</html>";
}

// Copies the page line by line, also when a line spans blocks. A line is
// held back only while it is short enough to be an end line; a longer one
// is copied as it comes, all but a last CR, which may start a CR LF.
class Scanner {
 public:
  explicit Scanner(std::ostream& copy) : copy_(copy) {}

  void Feed(const char* data, size_t size) {
    const char* end = data + size;
    while (data < end) {
      const void* found = std::memchr(data, '\n', end - data);
      const char* stop = found ? static_cast<const char*>(found) : end;
      // cppcheck-suppress nullPointerArithmeticRedundantCheck ; |stop| is |end| when nothing was found
      const std::string_view piece(data, stop - data);
      offset_ += piece.size();
      data = stop;
      if (!found) {
        AddPiece(piece);
        break;
      }
      ++data;
      ++offset_;
      if (in_line_) {
        AddPiece(piece);
        EndLine(true);
      } else {
        WholeLine(piece);
      }
    }
  }

  PageShape Finish(bool read_ok) {
    bool last_line_open = in_line_;
    if (in_line_) EndLine(false);
    PageShape shape;
    shape.read_ok = read_ok;
    shape.tail = has_tail_ ? tail_ : offset_;
    shape.cut_keeps_lines = !end_line_before_tail_ && !last_line_open;
    shape.some_crlf = crlf_;
    shape.some_bare_lf = bare_lf_;
    shape.open_end = last_line_open && !has_tail_;
    return shape;
  }

 private:
  void Emit(std::string_view bytes) {
    copy_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

  // Ends the current line, held in pieces. A CR is part of the line end
  // only before an LF: the last line of a page without a line end keeps a
  // CR it ends with.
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
    Count(end_line, terminated, cr && terminated);
    short_.clear();
    long_ = false;
    held_cr_ = false;
    in_line_ = false;
  }

  // A line that came whole, in one block: the common case.
  void WholeLine(std::string_view line) {
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    const bool end_line = IsEndLine(line);
    if (!end_line) {
      Emit(line);
      Emit("\n");
    }
    Count(end_line, true, cr);
  }

  // Notes a line that has just ended, at |offset_|, with a line end if
  // |terminated|.
  void Count(bool end_line, bool terminated, bool crlf) {
    if (crlf) {
      crlf_ = true;
    } else if (terminated) {
      bare_lf_ = true;
    }
    if (end_line && !has_tail_) {
      has_tail_ = true;
      tail_ = line_start_;
    } else if (!end_line && has_tail_) {
      end_line_before_tail_ = true;
      has_tail_ = false;
    }
    line_start_ = offset_;
  }

  std::ostream& copy_;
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
  bool bare_lf_ = false;
};

// Where in |data|, from |from| to |to|, the next byte stands that the
// shape depends on: a CR, or a "<" that starts a line. |data[from - 1]| is
// the byte before |from|. Sets |bare_lf| if an LF without a CR before it
// stands before the mark; it may also set it for one in the 64 bytes from
// the mark's, which the next search looks at again.
size_t NextMark(const char* data, size_t from, size_t to, bool& bare_lf) {
  size_t i = from;
#if defined(__SSE2__) || defined(_M_X64)
  // Sixty-four bytes at a time: a page has one mark in hundreds of bytes.
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i less = _mm_set1_epi8('<');
  const __m128i cr = _mm_set1_epi8('\r');
  auto marks = [&](size_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at - 1));
    return _mm_or_si128(
        _mm_and_si128(_mm_cmpeq_epi8(before, newline), _mm_cmpeq_epi8(here, less)),
        _mm_cmpeq_epi8(here, cr));
  };
  // Not marks: most lines of a page end alike, so the first one of a kind
  // settles it.
  auto bare_lfs = [&](size_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at - 1));
    return _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(here, newline));
  };
  for (; i + 64 <= to; i += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(marks(i), marks(i + 16)),
                                     _mm_or_si128(marks(i + 32), marks(i + 48)));
    if (!bare_lf) {
      const __m128i bare = _mm_or_si128(_mm_or_si128(bare_lfs(i), bare_lfs(i + 16)),
                                        _mm_or_si128(bare_lfs(i + 32), bare_lfs(i + 48)));
      bare_lf = _mm_movemask_epi8(bare) != 0;
    }
    if (_mm_movemask_epi8(any) != 0) break;
  }
#endif
  for (; i < to; ++i) {
    if (data[i] == '\r' || (data[i] == '<' && data[i - 1] == '\n')) return i;
    if (data[i] == '\n' && data[i - 1] != '\r') bare_lf = true;
  }
  return to;
}

// Works out a page's shape from the few lines that can be end lines (those
// that start with "<"), its CRs and whether some LF has no CR before it,
// without following every line.
class ShapeFinder {
 public:
  // Looks at the marks in |data| from 1 to |stop|, where |data[1]| is the
  // byte at |offset_|; |data| holds |have| bytes, at least kAhead beyond
  // |stop| unless the page ends at |have|.
  void Look(const char* data, size_t stop, size_t have) {
    for (size_t i = NextMark(data, 1, stop, bare_lf_); i < stop;
         i = NextMark(data, i + 1, stop, bare_lf_)) {
      const uint64_t at = offset_ + i - 1;
      if (data[i] == '\r') {
        if (i + 1 < have && data[i + 1] == '\n') crlf_ = true;
        continue;
      }
      const size_t window = std::min(have - i, kAhead);
      const void* found = std::memchr(data + i, '\n', window);
      if (!found && window == kAhead) continue;  // too long for an end line
      const size_t length =
          found ? static_cast<const char*>(found) - (data + i) : window;
      std::string_view line(data + i, length);
      // The CR of a last line without an LF is part of the line.
      if (found && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (IsEndLine(line)) EndLine(at, at + length + (found ? 1 : 0));
    }
    if (stop > 1) last_ = data[stop - 1];
    offset_ += stop - 1;
  }

  PageShape Finish(bool read_ok) {
    const bool last_line_open = offset_ > 0 && last_ != '\n';
    const bool tail_ends_page = has_run_ && run_end_ == offset_;
    const bool end_line_elsewhere =
        end_line_before_tail_ || (has_run_ && !tail_ends_page);
    PageShape shape;
    shape.read_ok = read_ok;
    shape.tail = tail_ends_page ? run_start_ : offset_;
    shape.cut_keeps_lines = !end_line_elsewhere && !last_line_open;
    shape.some_crlf = crlf_;
    shape.some_bare_lf = bare_lf_;
    shape.open_end = last_line_open && !tail_ends_page;
    return shape;
  }

 private:
  // An end line from |start| to |end|, its line end included.
  void EndLine(uint64_t start, uint64_t end) {
    if (!has_run_ || start != run_end_) {
      if (has_run_) end_line_before_tail_ = true;
      has_run_ = true;
      run_start_ = start;
    }
    run_end_ = end;
  }

  uint64_t offset_ = 0;  // bytes looked at so far
  char last_ = '\n';     // the last of them
  bool has_run_ = false;  // a run of end lines from |run_start_| to |run_end_|
  uint64_t run_start_ = 0;
  uint64_t run_end_ = 0;
  bool end_line_before_tail_ = false;
  bool crlf_ = false;
  bool bare_lf_ = false;
};

}  // namespace

PageShape CopyPage(std::istream& in, std::ostream& copy) {
  Scanner scanner(copy);
  std::vector<char> block(kBlock);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    scanner.Feed(block.data(), static_cast<size_t>(in.gcount()));
  }
  return scanner.Finish(!in.bad());
}

PageShape ScanPage(std::istream& in) {
  ShapeFinder finder;
  // One byte before the bytes to look at, the block, and the bytes looked
  // ahead at, which are looked at themselves in the next round.
  std::vector<char> buffer(1 + kAhead + kBlock);
  buffer[0] = '\n';  // the first line starts a line
  size_t have = 1;
  bool end = false;
  while (!end) {
    in.read(buffer.data() + have, kBlock);
    const size_t got = static_cast<size_t>(in.gcount());
    end = got < kBlock;
    have += got;
    const size_t stop = end ? have : have - kAhead;
    finder.Look(buffer.data(), stop, have);
    buffer[0] = buffer[stop - 1];
    std::memmove(buffer.data() + 1, buffer.data() + stop, have - stop);
    have = 1 + (have - stop);
  }
  return finder.Finish(!in.bad());
}
