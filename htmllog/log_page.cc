/*
 * Writes a new log without events: the style sheet, then a page with the title and the table of
 * column headers. CreateLog is the way in, and its calls each append, so their order is the
 * layout. The ids given to elements here, "title" and "cellTop", select rules in the sheet.
 */
#include "htmllog/log_page.h"

#include "htmllog/html_writer.h"

namespace {

const char kStyleSheet[] = "style.css";
const char kTitle[] = "Zelb Bank Log";

struct Column {
  const char* header;
  int width;
};

// The six columns; their widths add up to the table width of 910, and the
// event rows use the same widths.
const Column kColumns[] = {
    {"Date", 110},   {"Time", 110},   {"Account Number", 240},
    {"Action", 150}, {"Amount", 150}, {"Result", 150},
};

void WriteStyleSheet(const std::string& background) {
  // "#open" has two rules; the later, red one wins in a browser.
  const std::string rules[] = {
      "#cell{text-align:center;color:#FFD85C;}",
      "#cellTop{text-align:center;color:#FFF;}",
      "#approved{text-align:center;font-weight:bold;color:#4DFF5C;}",
      "#rejected{text-align:center;font-weight:bold;color:#FF0000;}",
      "#title{font-family:Verdana;color:#FFF;}",
      "#open{text-align:center;font-weight:bold;color:#FF97FF;}",
      "#withdraw{text-align:center;font-weight:bold;color:#C6FFFF;}",
      "#deposit{text-align:center;font-weight:bold;color:#64FF1D;}",
      "#check{text-align:center;font-weight:bold;color:#38EAD2;}",
      "body{background-image:url('" + background + "');}",
      "#baseL{text-align:left;color:#FFF;}",
      "#baseR{text-align:right;color:#FFCE00}",
      "a{padding-left:5px;padding-right:5px; text-decoration:none;color:#FFF;}",
      "a:hover{background-color:#97FFCB;}",
      "#open{text-align:center;font-weight:bold;color:#FF0000;}",
      "#zAd{text-align:center;font-weight:bold;color:#FF0000;}",
  };
  // Neither call cuts the file, so rules are added after whatever an existing sheet holds.
  TouchFile(kStyleSheet);
  for (const std::string& rule : rules) AppendLine(kStyleSheet, rule);
}

}  // namespace

void CreateLog(const std::string& background) {
  WriteStyleSheet(background);
  // Must be the first page call, as it drops the old page.
  HtmlPageHead(kTitle, kStyleSheet);
  HtmlAnchor("top");
  HtmlP("", "", "", "");
  HtmlH(3, kTitle, "", "title", "");
  HtmlHr();
  // The header row is a table of its own, closed below, so events can follow as separate tables.
  HtmlTable(2, 910, "", "", "");
  HtmlTr();
  for (const Column& column : kColumns) {
    HtmlTd(column.header, column.width, 0, 0, "", "cellTop", "");
  }
  HtmlTrEnd();
  HtmlTableEnd();
  HtmlPageEnd();
}
