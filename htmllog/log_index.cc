#include "htmllog/log_index.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "htmllog/html_writer.h"
#include "htmllog/log_event.h"

const char kLogIndex[] = "log-index.html";

namespace {

constexpr std::string_view kArchiveStart = "log-";
constexpr std::string_view kArchiveEnd = ".html";
constexpr size_t kArchiveDigits = 6;
const char kIndexTitle[] = "Zelb Bank Log Index";
// The index's columns: the page, its first and last event, and its count.
constexpr int32_t kIndexWidths[] = {250, 220, 220, 220};

std::string IndexCell(const std::string& text, size_t column, const char* id) {
  return HtmlTdMarkup(text, kIndexWidths[column], 0, 0, "", id, "");
}

std::string Link(const std::string& address, const std::string& text) {
  return "<a href=\"" + address + "\">" + text + "</a>";
}

std::string Row(const std::string (&cells)[4], const char* id) {
  std::string row = HtmlTrMarkup();
  for (size_t column = 0; column < 4; ++column) row += IndexCell(cells[column], column, id);
  return row + HtmlTrEndMarkup();
}

// Everything before the archives' rows: the head, the title, the header
// row and the row of "log.html".
const std::string& IndexHead() {
  static const std::string kHead = HtmlPageHeadMarkup(kIndexTitle, "style.css") +
                                   HtmlHMarkup(3, kIndexTitle, "", "title", "") + HtmlHrMarkup() +
                                   HtmlTableMarkup(2, kLogTableWidth, "", "", "") +
                                   Row({"Page", "First event", "Last event", "Events"}, "cellTop") +
                                   Row({Link("log.html", "the newest events"), "", "", ""}, "cell");
  return kHead;
}

const std::string& IndexEnd() {
  static const std::string kEnd = HtmlTableEndMarkup() + HtmlPageEndMarkup();
  return kEnd;
}

// What stands before the text of an event's date cell, and of its time cell:
// both columns are as wide, and only an event's row has cells of id "cell".
std::string DateCellStart() {
  const std::string cell = HtmlTdMarkup("", kLogColumns[0].width, 0, 0, "", "cell", "");
  return cell.substr(0, cell.find("</td>"));
}

// The cell's text that starts at |at| of |page|.
std::string CellTextAt(std::string_view page, size_t at) {
  const size_t end = page.find('<', at);
  return std::string(page.substr(at, end == std::string_view::npos ? 0 : end - at));
}

}  // namespace

std::string ArchiveName(uint64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < kArchiveDigits) digits.insert(0, kArchiveDigits - digits.size(), '0');
  return std::string(kArchiveStart) + digits + std::string(kArchiveEnd);
}

std::optional<uint64_t> ArchiveNumber(std::string_view name) {
  if (!name.starts_with(kArchiveStart) || !name.ends_with(kArchiveEnd)) return std::nullopt;
  const std::string_view digits =
      name.substr(kArchiveStart.size(), name.size() - kArchiveStart.size() - kArchiveEnd.size());
  if (digits.size() < kArchiveDigits) return std::nullopt;
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number == 0 ||
      ArchiveName(number) != name) {
    return std::nullopt;
  }
  return number;
}

ArchiveRow RowOfPage(uint64_t number, std::string_view page) {
  static const std::string kStart = DateCellStart();
  ArchiveRow row;
  row.number = number;
  std::vector<size_t> cells;  // the starts of the first two cells' texts and the last two's
  size_t found = 0;
  size_t last[2] = {0, 0};
  // A page's lines mostly start alike: a plain search would try each.
  const std::boyer_moore_horspool_searcher searcher(kStart.begin(), kStart.end());
  for (auto at = std::search(page.begin(), page.end(), searcher); at != page.end();
       at = std::search(at + static_cast<ptrdiff_t>(kStart.size()), page.end(), searcher)) {
    const size_t text = static_cast<size_t>(at - page.begin()) + kStart.size();
    if (found < 2) cells.push_back(text);
    last[found % 2] = text;
    ++found;
  }
  row.count = found / 2;
  if (row.count == 0) return row;
  row.first = {CellTextAt(page, cells[0]), CellTextAt(page, cells[1])};
  // The last event's date cell is the last but one cell found.
  const size_t date = last[(found - 2) % 2];
  const size_t time = last[(found - 1) % 2];
  row.last = {CellTextAt(page, date), CellTextAt(page, time)};
  return row;
}

std::vector<uint64_t> IndexedArchives(std::string_view index) {
  std::vector<uint64_t> numbers;
  if (!index.starts_with(IndexHead()) || !index.ends_with(IndexEnd())) return numbers;
  const std::string_view href = "<a href=\"";
  for (size_t at = index.find(href, IndexHead().size()); at != std::string_view::npos;
       at = index.find(href, at + 1)) {
    const size_t start = at + href.size();
    const size_t end = index.find('"', start);
    if (end == std::string_view::npos) break;
    if (const std::optional<uint64_t> number = ArchiveNumber(index.substr(start, end - start))) {
      numbers.push_back(*number);
    }
  }
  return numbers;
}

std::string IndexWithRow(std::string_view index, const ArchiveRow& row) {
  std::string_view rows;
  if (index.starts_with(IndexHead()) && index.ends_with(IndexEnd()) &&
      index.size() >= IndexHead().size() + IndexEnd().size()) {
    for (const uint64_t number : IndexedArchives(index)) {
      if (number == row.number) return std::string(index);
    }
    rows = index.substr(IndexHead().size(), index.size() - IndexHead().size() - IndexEnd().size());
  }
  const std::string name = ArchiveName(row.number);
  const std::string added = Row({Link(name, name), row.first.date + " " + row.first.time,
                                 row.last.date + " " + row.last.time, std::to_string(row.count)},
                                "cell");
  return IndexHead() + added + std::string(rows) + IndexEnd();
}
