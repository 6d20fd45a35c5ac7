#include "htmllog/html_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "testing/temp_dir.h"

namespace {

// Each test runs in a fresh folder of its own, since the log's files have
// fixed names in the working folder.
class HtmlWriterTest : public testing::Test {
 private:
  // Never read by the tests; it matters by its lifetime. GoogleTest builds a new fixture object
  // for each test, so each gets its own folder and finds no page left by another.
  testing_support::TempDir folder_;
};

using testing_support::ReadFileText;
using testing_support::WriteFileText;

// One row of the table below: a label for failure messages, the call to make and the bytes it must
// add.
struct Case {
  const char* name;
  // Takes any callable, so a row can also make several calls in a row, as the one that joins
  // HtmlText and HtmlBr does.
  std::function<void()> call;
  std::string written;  // what the call appends to the page
};

TEST_F(HtmlWriterTest, EachOperationAppendsItsExactLine) {
  const Case cases[] = {
      {"PageEnd", [] { HtmlPageEnd(); }, "</body>\n</html>\n"},
      {"Text has no line end", [] { HtmlText("a <b>"); }, "\ta <b>"},
      {"Line", [] { HtmlLine("x"); }, "\t\tx\n"},
      {"H", [] { HtmlH(3, "Zelb Bank Log", "", "title", ""); },
       "\t<h3 style=\"\" id=\"title\" >Zelb Bank Log</h3>\n"},
      {"H with all attributes", [] { HtmlH(-1, "t", "s", "i", "e=1"); },
       "\t<h-1 style=\"s\" id=\"i\" e=1>t</h-1>\n"},
      {"P puts id first", [] { HtmlP("", "", "", ""); }, "\t<p id=\"\" style=\"\" ></p>\n"},
      {"P with all attributes", [] { HtmlP("t", "s", "i", "e"); },
       "\t<p id=\"i\" style=\"s\" e>t</p>\n"},
      {"Hr", [] { HtmlHr(); }, "\t<hr />\n"},
      {"Br", [] { HtmlBr(); }, "\t<br />\n"},
      {"Ul", [] { HtmlUl("s", "i", "e"); }, "\t<ul style=\"s\" id=\"i\" e>\n"},
      {"Li", [] { HtmlLi("t", "s", "i", ""); }, "\t\t<li style=\"s\" id=\"i\" >t</li>\n"},
      {"UlEnd", [] { HtmlUlEnd(); }, "\t</ul>\n"},
      {"Cite", [] { HtmlCite("t", "s", "i", "e"); }, "\t<cite style=\"s\" id=\"i\" e>t</cite>\n"},
      {"Var", [] { HtmlVar("t", "", "", ""); }, "\t<var style=\"\" id=\"\" >t</var>\n"},
      {"Code", [] { HtmlCode("t", "", "", ""); }, "\t<code style=\"\" id=\"\" >t</code>\n"},
      {"Dfn", [] { HtmlDfn("t", "", "", ""); }, "\t<dfn style=\"\" id=\"\" >t</dfn>\n"},
      {"Strong", [] { HtmlStrong("t", "", "", ""); }, "\t<strong style=\"\" id=\"\" >t</strong>\n"},
      {"Em", [] { HtmlEm("t", "", "", ""); }, "\t<em style=\"\" id=\"\" >t</em>\n"},
      {"Anchor", [] { HtmlAnchor("top"); }, "\t<a name=\"top\"></a>\n"},
      {"LinkTo has no id", [] { HtmlLinkTo("top", "t", "s", "e"); },
       "\t<a href=\"#top\" style=\"s\" e>t</a>\n"},
      {"Link, empty extra", [] { HtmlLink("u.html", "_blank", "t", "s", "i", ""); },
       "\t<a href=\"u.html\" style=\"s\" id=\"i\"  target=\"_blank\">t</a>\n"},
      {"Link, extra before target", [] { HtmlLink("u", "g", "t", "", "", "e"); },
       "\t<a href=\"u\" style=\"\" id=\"\" e target=\"g\">t</a>\n"},
      {"Table writes width first", [] { HtmlTable(2, 910, "", "", ""); },
       "\t<table width=\"910\" border=\"2\" style=\"\" id=\"\" >\n"},
      {"Table, negative width", [] { HtmlTable(0, -1, "s", "i", "e"); },
       "\t<table width=\"-1\" border=\"0\" style=\"s\" id=\"i\" e>\n"},
      {"Tr", [] { HtmlTr(); }, "\t\t<tr>\n"},
      {"Td", [] { HtmlTd("Date", 110, 0, 0, "", "cellTop", ""); },
       "\t\t\t<td  width=\"110\" colspan=0 rowspan=0 style=\"\" id=\"cellTop\" "
       ">Date</td>\n"},
      {"Td keeps markup and spans bare",
       [] { HtmlTd("<a href=\"#top\">Back to top ^</a>", 455, 2, -3, "s", "", "e"); },
       "\t\t\t<td  width=\"455\" colspan=2 rowspan=-3 style=\"s\" id=\"\" "
       "e><a href=\"#top\">Back to top ^</a></td>\n"},
      {"TrEnd", [] { HtmlTrEnd(); }, "\t\t</tr>\n"},
      {"TableEnd", [] { HtmlTableEnd(); }, "\t</table>\n"},
      {"Script", [] { HtmlScript("text/javascript"); }, "\t<script type=\"text/javascript\">\n"},
      {"ScriptEnd", [] { HtmlScriptEnd(); }, "\t</script>\n"},
      {"Text then Br share a line",
       [] {
         HtmlText("x");
         HtmlBr();
       },
       "\tx\t<br />\n"},
      {"AppendLine on the page", [] { AppendLine("log.html", "raw"); }, "raw\n"},
      {"TouchFile keeps the page", [] { TouchFile("log.html"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText("log.html", "old\n");
    c.call();
    EXPECT_EQ(ReadFileText("log.html"), "old\n" + c.written);
  }
}

// The old line must be gone, in contrast to the table above, where it must stay.
TEST_F(HtmlWriterTest, PageHeadStartsThePageAnew) {
  WriteFileText("log.html", "old\n");
  HtmlPageHead("T", "s.css");
  EXPECT_EQ(ReadFileText("log.html"),
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
            "<html>\n"
            "<head>\n"
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"s.css\" />\n"
            "\t<title>T</title>\n"
            "</head>\n"
            "<body>\n");
}

TEST_F(HtmlWriterTest, ElementsCreateAMissingPage) {
  // No page exists yet. The element creates it and writes only its own line; no page head is
  // added.
  HtmlHr();
  EXPECT_EQ(ReadFileText("log.html"), "\t<hr />\n");
}

TEST_F(HtmlWriterTest, FileOperationsNameTheirFile) {
  TouchFile("a.css");
  EXPECT_TRUE(std::filesystem::exists("a.css"));
  EXPECT_EQ(ReadFileText("a.css"), "");
  AppendLine("a.css", "one");
  // An empty text still gets its line end, so after "one\n" the file holds "one\n\n".
  AppendLine("a.css", "");
  // This second touch meets a file with content and must leave it alone; the first one had to
  // create the file.
  TouchFile("a.css");
  EXPECT_EQ(ReadFileText("a.css"), "one\n\n");
  // The operations that name their file must not create the page as a side effect.
  EXPECT_FALSE(std::filesystem::exists("log.html"));
}

TEST_F(HtmlWriterTest, UnwritablePageIsIgnoredSilently) {
  // A folder under the page's name makes opening it for writing fail, whatever rights the user
  // running the test has.
  std::filesystem::create_directory("log.html");
  // The calls go through WriteTo both with and without the cut. Each must return normally, and the
  // checks below see that the folder was neither replaced nor filled.
  HtmlPageHead("T", "s.css");
  HtmlTd("x", 1, 0, 0, "", "", "");
  HtmlPageEnd();
  AppendLine("log.html", "x");
  TouchFile("log.html");
  EXPECT_TRUE(std::filesystem::is_directory("log.html"));
  EXPECT_TRUE(std::filesystem::is_empty("log.html"));
}

}  // namespace
