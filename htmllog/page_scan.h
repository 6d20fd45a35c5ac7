// Reading the activity log page as lines, a block at a time, to find the
// end lines ("</body>" and "</html>") that an event has to take off.
#ifndef ZELB_HTMLLOG_PAGE_SCAN_H_
#define ZELB_HTMLLOG_PAGE_SCAN_H_

#include <cstdint>
#include <istream>
#include <ostream>

// What a scan found out about a page.
struct PageShape {
  // False if reading failed before the end of the page.
  bool read_ok = true;
  // Byte offset of the run of end lines that closes the page (the page's
  // size if its last line is not an end line).
  uint64_t tail = 0;
  // Cutting the page at |tail| leaves exactly what the copy holds: no end
  // line stands before |tail|, no line ends in CR LF, and the last line has
  // its line end.
  bool cut_gives_copy = false;
  // The bytes before |tail| end inside a line, without a line end.
  bool open_end = false;
};

// Reads |in| to its end and tells its shape, looking closely only at the
// lines that start with "<" and at CRs. |in| should be opened in binary
// mode, so that offsets are byte offsets. Reads a block at a time; memory
// does not grow with the page or its lines.
PageShape ScanPage(std::istream& in);

// Reads |in| to its end and writes to |copy| every line of the page without
// its line terminator ("\n" or "\r\n") and followed by "\n", except the
// lines that are exactly "</body>" or "</html>", wherever they stand.
// Returns the page's shape as ScanPage does. Holds no more than one block
// and a few bytes of a line.
PageShape CopyPage(std::istream& in, std::ostream& copy);

#endif  // ZELB_HTMLLOG_PAGE_SCAN_H_
