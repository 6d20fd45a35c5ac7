/*
 * Builds XHTML fragments as strings and appends them to the log page, one file open and close per
 * call. The functions whose names end in Markup only return text and touch no file, so a caller
 * can join several into one write of its own; the void ones put their text on disk through
 * WriteTo. No open element is remembered between calls, so the order of calls is the order on the
 * page: the head first, each table, row, list or script closed by its own end call, and the page
 * end last.
 */
#include "htmllog/html_writer.h"

#include <memory>

#include "platform/file.h"

// A relative name, looked up at each open, so a change of working folder between two calls sends
// the later text to another page.
const char kPage[] = "log.html";

namespace {

// Opens |file| (created if absent), cuts it to nothing if |anew|, appends
// |text| and closes it. A file that cannot be opened or written is left as
// it was.
void WriteTo(const std::string& file, bool anew, const std::string& text) {
  // Owned by this call alone: the file is closed on every return, and the next call opens it again
  // and adds after this text.
  const std::unique_ptr<platform::File> out =
      platform::File::Open(file, platform::File::Mode::kAppend);
  // The cut comes before the append and ends the call if it fails, so a new head is never added
  // behind the old page's content.
  if (!out || (anew && !out->Truncate(0))) return;
  out->Append(text);
}

void AppendToPage(const std::string& text) { WriteTo(kPage, false, text); }

std::string Number(int32_t value) { return std::to_string(value); }

// The shape shared by the inline elements and the list item.
std::string Element(const std::string& indent, const std::string& name, const std::string& text,
                    const std::string& style, const std::string& id, const std::string& extra) {
  // The space after the id is written even when extra is empty, leaving a blank before the closing
  // bracket. The arguments are joined in unchanged, so text may itself hold finished elements.
  return indent + "<" + name + " style=\"" + style + "\" id=\"" + id + "\" " + extra + ">" + text +
         "</" + name + ">\n";
}

}  // namespace

// Eight lines that leave the html and body elements open; HtmlPageEndMarkup closes both.
std::string HtmlPageHeadMarkup(const std::string& title, const std::string& style_sheet) {
  return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
         "<html>\n"
         "<head>\n"
         "<link rel=\"stylesheet\" type=\"text/css\" href=\"" +
         style_sheet +
         "\" />\n"
         "\t<title>" +
         title +
         "</title>\n"
         "</head>\n"
         "<body>\n";
}

// Empties the page first, so anything appended before this call is lost.
void HtmlPageHead(const std::string& title, const std::string& style_sheet) {
  WriteTo(kPage, true, HtmlPageHeadMarkup(title, style_sheet));
}

// Each end line stands alone with no indent, because WriteLog recognises end lines only by an
// exact match of the whole line.
std::string HtmlPageEndMarkup() { return "</body>\n</html>\n"; }

void HtmlPageEnd() { AppendToPage(HtmlPageEndMarkup()); }

// Writes no line end, so the next call continues on the same line: HtmlText("a") then
// HtmlLine("b") gives one line, tab, a, two tabs, b.
void HtmlText(const std::string& text) { AppendToPage("\t" + text); }

void HtmlLine(const std::string& text) { AppendToPage("\t\t" + text + "\n"); }

std::string HtmlHMarkup(int32_t level, const std::string& text, const std::string& style,
                        const std::string& id, const std::string& extra) {
  // The level is used as given in both the opening and the closing name, with no check against 1
  // to 6.
  return "\t<h" + Number(level) + " style=\"" + style + "\" id=\"" + id + "\" " + extra + ">" +
         text + "</h" + Number(level) + ">\n";
}

void HtmlH(int32_t level, const std::string& text, const std::string& style, const std::string& id,
           const std::string& extra) {
  AppendToPage(HtmlHMarkup(level, text, style, id, extra));
}

std::string HtmlPMarkup(const std::string& text, const std::string& style, const std::string& id,
                        const std::string& extra) {
  // Here id comes before style, the reverse of Element, so building this through Element would
  // change the bytes written.
  return "\t<p id=\"" + id + "\" style=\"" + style + "\" " + extra + ">" + text + "</p>\n";
}

void HtmlP(const std::string& text, const std::string& style, const std::string& id,
           const std::string& extra) {
  AppendToPage(HtmlPMarkup(text, style, id, extra));
}

std::string HtmlHrMarkup() { return "\t<hr />\n"; }

void HtmlHr() { AppendToPage(HtmlHrMarkup()); }

// An event begins with this line; the fuzz target finds the last event by searching for it,
// leading tab included.
std::string HtmlBrMarkup() { return "\t<br />\n"; }

void HtmlBr() { AppendToPage(HtmlBrMarkup()); }

// Leaves the list open: items follow through HtmlLi, indented one tab deeper, until HtmlUlEnd.
void HtmlUl(const std::string& style, const std::string& id, const std::string& extra) {
  AppendToPage("\t<ul style=\"" + style + "\" id=\"" + id + "\" " + extra + ">\n");
}

void HtmlLi(const std::string& text, const std::string& style, const std::string& id,
            const std::string& extra) {
  AppendToPage(Element("\t\t", "li", text, style, id, extra));
}

void HtmlUlEnd() { AppendToPage("\t</ul>\n"); }

void HtmlCite(const std::string& text, const std::string& style, const std::string& id,
              const std::string& extra) {
  AppendToPage(Element("\t", "cite", text, style, id, extra));
}

void HtmlVar(const std::string& text, const std::string& style, const std::string& id,
             const std::string& extra) {
  AppendToPage(Element("\t", "var", text, style, id, extra));
}

void HtmlCode(const std::string& text, const std::string& style, const std::string& id,
              const std::string& extra) {
  AppendToPage(Element("\t", "code", text, style, id, extra));
}

void HtmlDfn(const std::string& text, const std::string& style, const std::string& id,
             const std::string& extra) {
  AppendToPage(Element("\t", "dfn", text, style, id, extra));
}

void HtmlStrong(const std::string& text, const std::string& style, const std::string& id,
                const std::string& extra) {
  AppendToPage(Element("\t", "strong", text, style, id, extra));
}

void HtmlEm(const std::string& text, const std::string& style, const std::string& id,
            const std::string& extra) {
  AppendToPage(Element("\t", "em", text, style, id, extra));
}

std::string HtmlAnchorMarkup(const std::string& name) {
  return "\t<a name=\"" + name + "\"></a>\n";
}

void HtmlAnchor(const std::string& name) { AppendToPage(HtmlAnchorMarkup(name)); }

void HtmlLinkTo(const std::string& name, const std::string& text, const std::string& style,
                const std::string& extra) {
  // The "#" is added here, so name is passed bare: HtmlLinkTo("top", ...) leads to the spot made
  // by HtmlAnchor("top").
  AppendToPage("\t<a href=\"#" + name + "\" style=\"" + style + "\" " + extra + ">" + text +
               "</a>\n");
}

void HtmlLink(const std::string& address, const std::string& target, const std::string& text,
              const std::string& style, const std::string& id, const std::string& extra) {
  AppendToPage("\t<a href=\"" + address + "\" style=\"" + style + "\" id=\"" + id + "\" " + extra +
               " target=\"" + target + "\">" + text + "</a>\n");
}

std::string HtmlTableMarkup(int32_t border, int32_t width, const std::string& style,
                            const std::string& id, const std::string& extra) {
  // Border is the first parameter but width the first attribute: 0, 100 gives width 100 and border
  // 0. Both are int32_t, so swapped arguments still compile.
  return "\t<table width=\"" + Number(width) + "\" border=\"" + Number(border) + "\" style=\"" +
         style + "\" id=\"" + id + "\" " + extra + ">\n";
}

void HtmlTable(int32_t border, int32_t width, const std::string& style, const std::string& id,
               const std::string& extra) {
  AppendToPage(HtmlTableMarkup(border, width, style, id, extra));
}

std::string HtmlTrMarkup() { return "\t\t<tr>\n"; }

void HtmlTr() { AppendToPage(HtmlTrMarkup()); }

std::string HtmlTdMarkup(const std::string& text, int32_t width, int32_t colspan, int32_t rowspan,
                         const std::string& style, const std::string& id,
                         const std::string& extra) {
  // With an empty extra, a deposit cell reads id="deposit" >Deposit, the exact spacing that the
  // fuzz target searches for.
  return "\t\t\t<td  width=\"" + Number(width) + "\" colspan=" + Number(colspan) +
         " rowspan=" + Number(rowspan) + " style=\"" + style + "\" id=\"" + id + "\" " + extra +
         ">" + text + "</td>\n";
}

void HtmlTd(const std::string& text, int32_t width, int32_t colspan, int32_t rowspan,
            const std::string& style, const std::string& id, const std::string& extra) {
  AppendToPage(HtmlTdMarkup(text, width, colspan, rowspan, style, id, extra));
}

std::string HtmlTrEndMarkup() { return "\t\t</tr>\n"; }

void HtmlTrEnd() { AppendToPage(HtmlTrEndMarkup()); }

std::string HtmlTableEndMarkup() { return "\t</table>\n"; }

void HtmlTableEnd() { AppendToPage(HtmlTableEndMarkup()); }

void HtmlScript(const std::string& type) { AppendToPage("\t<script type=\"" + type + "\">\n"); }

void HtmlScriptEnd() { AppendToPage("\t</script>\n"); }

void AppendLine(const std::string& file, const std::string& text) {
  // The line end is always added, so text that already ends in one leaves an empty line after it.
  WriteTo(file, false, text + "\n");
}

// Appending nothing still opens the file, which creates it if absent and keeps the content of an
// existing one.
void TouchFile(const std::string& file) { WriteTo(file, false, ""); }
