// Reading the activity log page line by line, a block at a time, to find
// the end lines ("</body>" and "</html>") that an event takes off, and to
// copy the page without them.
#ifndef ZELB_HTMLLOG_PAGE_SCAN_H_
#define ZELB_HTMLLOG_PAGE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>

// What a scan found out about a page.
struct PageShape {
  // False if reading failed before the end of the page.
  bool read_ok = true;
  // The page's size in bytes.
  uint64_t size = 0;
  // Byte offset of the run of end lines that closes the page (|size| if its
  // last line is not an end line).
  uint64_t tail = 0;
  // Some end line stands before |tail|.
  bool end_line_before_tail = false;
  // The page's last line has no line end.
  bool last_line_open = false;

  // Cutting the page at |tail| keeps the lines that the copy holds, each
  // with the line end it has.
  bool CutKeepsLines() const { return !end_line_before_tail && !last_line_open; }
  // The bytes before |tail| end inside a line, without a line end.
  bool OpenEnd() const { return last_line_open && tail == size; }
};

// Fills up to |size| bytes of |buffer| with the page's next bytes; returns
// their count, 0 at the end of the page, or -1 on a read error.
using PageReader = std::function<int64_t(char* buffer, size_t size)>;

// Reads a page through |read| to its end and tells its shape. With |copy|
// set, also writes to it every line of the page without its line terminator
// ("\n" or "\r\n") and followed by "\n", except the lines that are exactly
// "</body>" or "</html>", wherever they stand. One walk over the page's
// lines that looks closely only at its CRs and at the lines that start
// with "<"; holds one block and a few bytes, however long the lines are.
PageShape ScanPage(const PageReader& read, std::ostream* copy = nullptr);

// Fills up to |size| bytes of |buffer| with the page's bytes from |offset|
// on; returns their count, 0 past the end, or -1 on a read error. Called
// from several threads at once.
using PageReaderAt = std::function<int64_t(uint64_t offset, char* buffer, size_t size)>;

// Tells the shape of the page of |size| bytes that |read_at| reads, as
// ScanPage does, walking parts of at least |part_size| bytes (up to four,
// each starting a line) at once on threads of their own: a long page is
// read from the cache faster by several processors than by one.
PageShape ScanPageInParts(const PageReaderAt& read_at, uint64_t size,
                          uint64_t part_size = uint64_t{4} << 20);

#endif  // ZELB_HTMLLOG_PAGE_SCAN_H_
