/*
 * Checks CreateLog by running it in a temporary folder and comparing the files it leaves, byte for
 * byte, with text spelled out here. One test starts from nothing, the other from a sheet and a
 * page already in place. Any change to the markup or the rules that CreateLog writes must be made
 * here too.
 */
#include "htmllog/log_page.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace {

// Each test runs in a fresh folder of its own, since the log's files have
// fixed names in the working folder.
class LogPageTest : public testing::Test {
 private:
  // No test names it: googletest builds a new fixture for each test, so its lifetime alone gives
  // each one its own folder.
  testing_support::TempDir folder_;
};

using testing_support::ReadFileText;
using testing_support::WriteFileText;

// The rules in the order they are written, |background| pasted in unescaped as the tenth. "#open"
// stands twice, and in a browser the later colour, #FF0000, wins. Within this namespace the name
// hides the enum StyleSheet, which needs "::" here.
std::string StyleSheet(const std::string& background) {
  return "#cell{text-align:center;color:#FFD85C;}\n"
         "#cellTop{text-align:center;color:#FFF;}\n"
         "#approved{text-align:center;font-weight:bold;color:#4DFF5C;}\n"
         "#rejected{text-align:center;font-weight:bold;color:#FF0000;}\n"
         "#title{font-family:Verdana;color:#FFF;}\n"
         "#open{text-align:center;font-weight:bold;color:#FF97FF;}\n"
         "#withdraw{text-align:center;font-weight:bold;color:#C6FFFF;}\n"
         "#deposit{text-align:center;font-weight:bold;color:#64FF1D;}\n"
         "#check{text-align:center;font-weight:bold;color:#38EAD2;}\n"
         "body{background-image:url('" +
         background +
         "');}\n"
         "#baseL{text-align:left;color:#FFF;}\n"
         "#baseR{text-align:right;color:#FFCE00}\n"
         "a{padding-left:5px;padding-right:5px; text-decoration:none;color:#FFF;}\n"
         "a:hover{background-color:#97FFCB;}\n"
         "#open{text-align:center;font-weight:bold;color:#FF0000;}\n"
         "#zAd{text-align:center;font-weight:bold;color:#FF0000;}\n";
}

// The column widths add up to the table's: 110 + 110 + 240 + 3 * 150 = 910.
const char kFreshPage[] =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
    "<html>\n"
    "<head>\n"
    "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\" />\n"
    "\t<title>Zelb Bank Log</title>\n"
    "</head>\n"
    "<body>\n"
    "\t<a name=\"top\"></a>\n"
    "\t<p id=\"\" style=\"\" ></p>\n"
    "\t<h3 style=\"\" id=\"title\" >Zelb Bank Log</h3>\n"
    "\t<hr />\n"
    "\t<table width=\"910\" border=\"2\" style=\"\" id=\"\" >\n"
    "\t\t<tr>\n"
    "\t\t\t<td  width=\"110\" colspan=0 rowspan=0 style=\"\" id=\"cellTop\" >Date</td>\n"
    "\t\t\t<td  width=\"110\" colspan=0 rowspan=0 style=\"\" id=\"cellTop\" >Time</td>\n"
    "\t\t\t<td  width=\"240\" colspan=0 rowspan=0 style=\"\" id=\"cellTop\" >Account Number</td>\n"
    "\t\t\t<td  width=\"150\" colspan=0 rowspan=0 style=\"\" id=\"cellTop\" >Action</td>\n"
    "\t\t\t<td  width=\"150\" colspan=0 rowspan=0 style=\"\" id=\"cellTop\" >Amount</td>\n"
    "\t\t\t<td  width=\"150\" colspan=0 rowspan=0 style=\"\" id=\"cellTop\" >Result</td>\n"
    "\t\t</tr>\n"
    "\t</table>\n"
    "</body>\n"
    "</html>\n";

// The temporary lock lives until the call has returned, so the folder is held throughout.
TEST_F(LogPageTest, StartsPageAndStyleSheetInAnEmptyFolder) {
  EXPECT_EQ(CreateLog(platform::FolderLock(), "background.jpg"), platform::CreateResult::kCreated);
  EXPECT_EQ(ReadFileText("style.css"), StyleSheet("background.jpg"));
  EXPECT_EQ(ReadFileText("log.html"), kFreshPage);
}

// The sheet grows from 20 lines to 36 even though the result is kExists. The older page has no end
// lines, so closing or rewriting it would show, and the last check is that no temporary page stays
// behind.
TEST_F(LogPageTest, AppendsToAStyleSheetAndNeverReplacesAPage) {
  std::string old_sheet;
  for (int i = 0; i < 20; ++i) old_sheet += "rule " + std::to_string(i) + "\n";
  WriteFileText("style.css", old_sheet);
  WriteFileText("log.html", "<html><body>an older page of events\n");
  EXPECT_EQ(CreateLog(platform::FolderLock(), ""), platform::CreateResult::kExists);
  EXPECT_EQ(ReadFileText("style.css"), old_sheet + StyleSheet(""));
  EXPECT_EQ(ReadFileText("log.html"), "<html><body>an older page of events\n");
  EXPECT_FALSE(testing_support::FileExists("log.html.new"));
}

}  // namespace
