#include "htmllog/page_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{128} * 1024;
constexpr size_t kAlignment = 4096;
// The most bytes that an end line takes with its line end: "</body>\r\n".
constexpr size_t kLongestEndLine = 9;
// Bytes looked at together for a line that starts with "<".
constexpr size_t kChunk = 64;

bool IsEndLine(std::string_view line) { return line == "</body>" || line == "</html>"; }

// Whether one of the kChunk bytes from |bytes| on is a "<" that starts a
// line; |bytes[-1]| is the byte before them. One loop without branches, so
// that the compiler looks at many bytes in one instruction: a page has a
// line that starts with "<" in thousands of bytes.
bool ChunkHasTagLine(const unsigned char* bytes) {
  const unsigned char* before = bytes - 1;
  unsigned char least = 0xFF;
  for (size_t i = 0; i < kChunk; ++i) {
    least = std::min<unsigned char>(least, (before[i] ^ '\n') | (bytes[i] ^ '<'));
  }
  return least == 0;
}

// Where the first line that starts with "<" starts in |data|, from |from|
// to |to|; |to| if none does. |data[from - 1]| is the byte before |from|.
size_t FindTagLine(const char* data, size_t from, size_t to) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  size_t i = from;
  while (i + kChunk <= to && !ChunkHasTagLine(bytes + i)) i += kChunk;
  for (; i < to; ++i) {
    if (bytes[i] == '<' && bytes[i - 1] == '\n') return i;
  }
  return to;
}

// Walks a page's lines a buffer at a time. What lies between the CRs and
// the lines that start with "<" is copied as it is.
class PageWalker {
 public:
  explicit PageWalker(std::ostream* copy) : copy_(copy) {}

  // Walks |data| from 1 to at least |stop| and returns where it stopped.
  // |data[0]| is the byte before, and |data| holds |have| bytes: at least
  // kLongestEndLine beyond |stop|, unless the page ends at |have|.
  size_t Walk(const char* data, size_t stop, size_t have) {
    size_t i = 1;
    size_t cr = 0;  // the next CR from |i| on, or |stop|
    while (i < stop) {
      if (cr < i) {
        const void* found = std::memchr(data + i, '\r', stop - i);
        cr = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : stop;
      }
      const size_t tag = FindTagLine(data, i, cr);
      Plain(data + i, tag - i);
      if (tag < cr) {
        i = AtTagLine(data, tag, have);
      } else if (cr < stop) {
        i = AtCr(data, cr, have);
      } else {
        i = stop;
      }
    }
    offset_ += i - 1;
    if (i > 1) last_ = data[i - 1];
    return i;
  }

  PageShape Finish(bool read_ok) {
    const bool tail_ends_page = has_run_ && run_end_ == offset_;
    PageShape shape;
    shape.read_ok = read_ok;
    shape.size = offset_;
    shape.tail = tail_ends_page ? run_start_ : offset_;
    shape.end_line_before_tail = end_line_before_tail_ || (has_run_ && !tail_ends_page);
    shape.last_line_open = offset_ > 0 && last_ != '\n';
    if (shape.OpenEnd()) Emit("\n");
    return shape;
  }

 private:
  void Emit(std::string_view bytes) {
    if (copy_) copy_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Bytes without a CR and without a line that starts with "<".
  void Plain(const char* bytes, size_t size) {
    if (size == 0) return;
    Emit(std::string_view(bytes, size));
  }

  // A CR at |data[at]|: a line end before an LF, else part of its line.
  size_t AtCr(const char* data, size_t at, size_t have) {
    if (at + 1 < have && data[at + 1] == '\n') {
      Emit("\n");
      return at + 2;
    }
    Emit("\r");
    return at + 1;
  }

  // A line that starts with "<" at |data[at]|: an end line is left out of
  // the copy, any other line walked on as usual.
  size_t AtTagLine(const char* data, size_t at, size_t have) {
    const size_t window = std::min(have - at, kLongestEndLine);
    const void* found = std::memchr(data + at, '\n', window);
    const size_t length =
        found ? static_cast<size_t>(static_cast<const char*>(found) - (data + at)) : window;
    std::string_view line(data + at, length);
    const bool crlf = found && !line.empty() && line.back() == '\r';
    if (crlf) line.remove_suffix(1);
    // Without an LF in the window, the line is an end line only if the page
    // ends with it; a CR that ends the page is part of the line.
    const bool whole = found || at + length == have;
    if (!whole || !IsEndLine(line)) {
      Plain(data + at, 1);
      return at + 1;
    }
    const size_t end = at + length + (found ? 1 : 0);
    EndLine(offset_ + at - 1, offset_ + end - 1);
    return end;
  }

  // An end line from page offset |start| to |end|, its line end included.
  void EndLine(uint64_t start, uint64_t end) {
    if (!has_run_ || start != run_end_) {
      end_line_before_tail_ = end_line_before_tail_ || has_run_;
      has_run_ = true;
      run_start_ = start;
    }
    run_end_ = end;
  }

  std::ostream* copy_;
  uint64_t offset_ = 0;   // page offset of the buffer's first byte after data[0]
  char last_ = '\n';      // the last byte walked
  bool has_run_ = false;  // a run of end lines from |run_start_| to |run_end_|
  uint64_t run_start_ = 0;
  uint64_t run_end_ = 0;
  bool end_line_before_tail_ = false;  // an end line before the last run
};

}  // namespace

PageShape ScanPage(const PageReader& read, std::ostream* copy) {
  PageWalker walker(copy);
  // Each block is read to a page-aligned place, which the system copies to
  // fastest. Before it stand the bytes kept from the last round (at most
  // kLongestEndLine) and, before them, the byte before the bytes to walk.
  std::vector<char> buffer(kBlock + 2 * kAlignment);
  void* aligned = buffer.data() + 1 + kLongestEndLine;
  size_t room = buffer.size() - 1 - kLongestEndLine;
  char* const block = static_cast<char*>(std::align(kAlignment, kBlock, aligned, room));
  char* data = block - 1;
  data[0] = '\n';  // the first line starts a line
  size_t have = 1;
  for (;;) {
    const int64_t got = read(block, kBlock);
    if (got < 0) return walker.Finish(false);
    have += static_cast<size_t>(got);
    const bool end = got == 0;
    // The last bytes wait for the next round unless the page ends there:
    // they may start an end line or a CR LF.
    size_t stop = have > 1 + kLongestEndLine ? have - kLongestEndLine : 1;
    if (end) stop = have;
    const size_t walked = walker.Walk(data, stop, have);
    if (end) return walker.Finish(true);
    const size_t kept = have - walked;
    char* const next = block - kept - 1;
    std::memmove(next, data + walked - 1, kept + 1);
    data = next;
    have = 1 + kept;
  }
}

namespace {

// The most bytes looked at for the line end after which a part starts.
constexpr uint64_t kPartStartSearch = uint64_t{64} << 10;

// Where the first line that starts at or after |offset| (at least 1)
// starts; 0 if none starts within kPartStartSearch bytes, or the page
// cannot be read.
uint64_t LineStartFrom(const PageReaderAt& read_at, uint64_t offset) {
  char buffer[4096];
  for (uint64_t at = offset - 1; at < offset + kPartStartSearch;) {
    const int64_t got = read_at(at, buffer, sizeof buffer);
    if (got <= 0) break;
    const void* found = std::memchr(buffer, '\n', static_cast<size_t>(got));
    if (found) return at + static_cast<uint64_t>(static_cast<const char*>(found) - buffer) + 1;
    at += static_cast<uint64_t>(got);
  }
  return 0;
}

// Where the parts of the page start: at 0, then at line starts about
// |part_size| bytes apart, at most four in all.
std::vector<uint64_t> PartStarts(const PageReaderAt& read_at, uint64_t size, uint64_t part_size) {
  const uint64_t parts = std::clamp<uint64_t>(size / std::max<uint64_t>(part_size, 1), 1, 4);
  std::vector<uint64_t> starts = {0};
  for (uint64_t part = 1; part < parts; ++part) {
    const uint64_t start = LineStartFrom(read_at, size / parts * part);
    // A part without a line start near it joins the one before.
    if (start > starts.back() && start < size) starts.push_back(start);
  }
  return starts;
}

PageShape ScanRange(const PageReaderAt& read_at, uint64_t from, uint64_t to) {
  return ScanPage([&read_at, to, at = from](char* buffer, size_t size) mutable {
    const int64_t got = read_at(at, buffer, static_cast<size_t>(std::min<uint64_t>(size, to - at)));
    if (got > 0) at += static_cast<uint64_t>(got);
    return got;
  });
}

// The shape of |first| followed by |second|, where |first| ends with a line
// end.
PageShape Join(const PageShape& first, const PageShape& second) {
  PageShape shape = second;
  shape.read_ok = first.read_ok && second.read_ok;
  shape.size = first.size + second.size;
  if (second.tail == 0) {
    // |second| is end lines only: they go on the run that closes |first|.
    shape.tail = first.tail;
    shape.end_line_before_tail = first.end_line_before_tail;
  } else {
    shape.tail = first.size + second.tail;
    shape.end_line_before_tail =
        first.end_line_before_tail || first.tail < first.size || second.end_line_before_tail;
  }
  if (second.size == 0) shape.last_line_open = first.last_line_open;
  return shape;
}

}  // namespace

PageShape ScanPageInParts(const PageReaderAt& read_at, uint64_t size, uint64_t part_size) {
  const std::vector<uint64_t> starts = PartStarts(read_at, size, part_size);
  std::vector<PageShape> shapes(starts.size());
  auto end_of = [&](size_t part) { return part + 1 < starts.size() ? starts[part + 1] : size; };
  std::vector<std::thread> threads;
  for (size_t part = 1; part < starts.size(); ++part) {
    auto walk = [&, part] { shapes[part] = ScanRange(read_at, starts[part], end_of(part)); };
    try {
      threads.emplace_back(walk);
    } catch (const std::system_error&) {
      walk();  // no thread to be had: walked here
    }
  }
  shapes[0] = ScanRange(read_at, 0, end_of(0));
  for (std::thread& thread : threads) thread.join();
  PageShape shape = shapes[0];
  for (size_t part = 1; part < shapes.size(); ++part) shape = Join(shape, shapes[part]);
  return shape;
}
