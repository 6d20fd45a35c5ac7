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
  // Cutting the page at |tail| keeps the lines that the copy holds: no end
  // line stands before |tail|, and the last line has its line end. The cut
  // then gives the copy's very bytes if every line ends in the line end that
  // the copy writes (see |some_crlf| and |some_bare_lf|).
  bool cut_keeps_lines = false;
  // Some line ends in CR LF.
  bool some_crlf = false;
  // Some line ends in an LF without a CR before it.
  bool some_bare_lf = false;
  // The bytes before |tail| end inside a line, without a line end.
  bool open_end = false;
};

// Reads |in| to its end and tells its shape, looking closely only at the
// lines that start with "<" and at CRs; LFs without a CR are noted by the
// chunk, not one by one. |in| should be opened in binary mode, so that
// offsets are byte offsets. Reads a block at a time; memory does not grow
// with the page or its lines.
PageShape ScanPage(std::istream& in);

// Reads |in| to its end and writes to |copy| every line of the page without
// its line terminator ("\n" or "\r\n") and followed by "\n", except the
// lines that are exactly "</body>" or "</html>", wherever they stand.
// Returns the page's shape as ScanPage does. Holds no more than one block
// and a few bytes of a line.
PageShape CopyPage(std::istream& in, std::ostream& copy);

#endif  // ZELB_HTMLLOG_PAGE_SCAN_H_
