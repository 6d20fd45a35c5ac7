#include "htmllog/page_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The shape and copy of a page worked out line by line, the plain way.
struct Expected {
  PageShape shape;
  std::string copy;
};

Expected WorkOut(const std::string& page) {
  struct Line {
    uint64_t start;
    std::string text;  // without its terminator
    bool terminated;
  };
  std::vector<Line> lines;
  for (size_t start = 0; start < page.size();) {
    const size_t newline = page.find('\n', start);
    const bool terminated = newline != std::string::npos;
    std::string text = page.substr(start, (terminated ? newline : page.size()) - start);
    // A CR is part of the terminator only before an LF.
    if (terminated && !text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({start, text, terminated});
    start = terminated ? newline + 1 : page.size();
  }
  auto is_end = [](const Line& l) { return l.text == "</body>" || l.text == "</html>"; };
  size_t run = lines.size();
  while (run > 0 && is_end(lines[run - 1])) --run;

  Expected e;
  bool end_line_before_run = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!is_end(lines[i])) e.copy += lines[i].text + "\n";
    if (i < run && is_end(lines[i])) end_line_before_run = true;
  }
  const bool last_open = !lines.empty() && !lines.back().terminated;
  e.shape.size = page.size();
  e.shape.tail = run < lines.size() ? lines[run].start : page.size();
  e.shape.end_line_before_tail = end_line_before_run;
  e.shape.last_line_open = last_open;
  return e;
}

void ExpectShape(const PageShape& seen, const PageShape& wanted) {
  EXPECT_TRUE(seen.read_ok);
  EXPECT_EQ(seen.size, wanted.size);
  EXPECT_EQ(seen.tail, wanted.tail);
  EXPECT_EQ(seen.end_line_before_tail, wanted.end_line_before_tail);
  EXPECT_EQ(seen.last_line_open, wanted.last_line_open);
}

// |page| with a CR put before every LF that has none, as the lines of a
// page written on Windows end, except before the |keep_bare|th of them
// (counted from 1; 0 for none).
std::string WithCrlfLineEnds(const std::string& page, int keep_bare) {
  std::string out;
  int bare = 0;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\n' && (i == 0 || page[i - 1] != '\r') && ++bare != keep_bare) out += '\r';
    out += page[i];
  }
  return out;
}

// Pages made of the pieces that matter, some of them long enough to put
// lines, CRs and end lines across the edges of the blocks that are read.
// About a third have CR LF line ends, some of those but for one bare LF.
std::string RandomPage(std::mt19937& random) {
  static const char* const kPieces[] = {
      "</body>",
      "</html>",
      "\t</body>",
      "</html> ",
      "</body",
      "<",
      "<p>x</p>",
      "\r",
      "\n",
      "\n",
      "\n",
      "\r\n",
      "x",
      "</body>\r\n",
      "\n</html>\n",
      // Longer than the chunks that are looked at together.
      "<td>a cell of a table row, with its text running on past one chunk</td>\n",
      "a line that does not start with a tag, longer than one chunk of it\n",
  };
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> count(0, 12);
  std::uniform_int_distribution<long> shift(-10, 10);
  std::string page;
  const int parts = count(random);
  for (int i = 0; i < parts; ++i) {
    if (count(random) == 0) {
      // Brings the next piece to a few bytes from the end of a block.
      const long filler = 131072 - static_cast<long>(page.size() % 131072) + shift(random);
      if (filler > 0) page += std::string(filler, 'f');
    }
    page += kPieces[piece(random)];
  }
  if (count(random) % 3 == 0) return WithCrlfLineEnds(page, count(random) % 4);
  return page;
}

// Gives |page| in reads of at most |most| bytes each.
PageReader ReaderOf(const std::string& page, size_t most) {
  return [&page, most, at = size_t{0}](char* buffer, size_t size) mutable {
    const size_t n = std::min({size, most, page.size() - at});
    page.copy(buffer, n, at);
    at += n;
    return static_cast<int64_t>(n);
  };
}

TEST(PageScanTest, ShapeAndCopyMatchALineByLineReading) {
  std::mt19937 random(2010);
  // Whole blocks, and short reads that put the ends of reads anywhere.
  std::uniform_int_distribution<size_t> most(1, 70000);
  for (int round = 0; round < 3000; ++round) {
    const std::string page = RandomPage(random);
    const size_t read_size = round % 2 == 0 ? page.size() + 1 : most(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(page.size()) +
                 " bytes read " + std::to_string(read_size) + " at a time");
    const Expected wanted = WorkOut(page);
    ExpectShape(ScanPage(ReaderOf(page, read_size)), wanted.shape);
    std::ostringstream copy;
    ExpectShape(ScanPage(ReaderOf(page, read_size), &copy), wanted.shape);
    EXPECT_EQ(copy.str(), wanted.copy);
    // In one to four parts.
    const PageReaderAt read_at = [&page](uint64_t offset, char* buffer, size_t size) {
      const size_t n = offset < page.size() ? std::min<size_t>(size, page.size() - offset) : 0;
      page.copy(buffer, n, offset);
      return static_cast<int64_t>(n);
    };
    ExpectShape(ScanPageInParts(read_at, page.size(), 1 + page.size() / (1 + round % 5)),
                wanted.shape);
    if (HasFailure()) break;
  }
}

TEST(PageScanTest, ReadErrorIsTold) {
  int reads = 0;
  const PageShape shape = ScanPage([&reads](char* buffer, size_t) -> int64_t {
    if (reads++ > 0) return -1;
    std::memcpy(buffer, "a\n</body>\n", 10);
    return 10;
  });
  EXPECT_FALSE(shape.read_ok);
}

}  // namespace
