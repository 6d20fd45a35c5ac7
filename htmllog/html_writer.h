// The HTML writer library (Varnel 1.0.1): free functions that write a web
// page one element at a time.
//
// Every call opens its file, writes its text and closes the file again; no
// state is kept between calls and nothing checks that elements balance. All
// element operations write to "log.html" in the working folder: HtmlPageHead
// starts it anew, every other operation appends to it. Only AppendLine and
// TouchFile name their file.
//
// Text is written byte for byte: nothing is escaped or trimmed, so a text may
// carry markup of its own. Numbers are plain decimal with "-" for negatives.
// Every attribute is always written, empty or zero as it may be; colspan and
// rowspan are bare, all other values quoted. |extra| is raw attribute text
// placed after a space just before the ">" of the start tag (an empty extra
// leaves that space). Each operation writes one line with its line end,
// except HtmlText (no line end), HtmlPageHead (eight lines) and HtmlPageEnd
// (two lines).
//
// Failure: none is reported. When the file cannot be opened or written the
// call writes nothing and returns normally; a name held by anything but a
// regular file (a symlink, FIFO or folder) counts as a file that cannot be
// opened. A file that the writer creates is writable by its owner only.
#ifndef ZELB_HTMLLOG_HTML_WRITER_H_
#define ZELB_HTMLLOG_HTML_WRITER_H_

#include <cstdint>
#include <string>

// The page that every element operation writes: "log.html".
extern const char kPage[];

// Page frame.
// Truncates "log.html" and writes the document type, <html>, the <head>
// with the style sheet link and the title, and <body>.
void HtmlPageHead(const std::string& title, const std::string& style_sheet);
// "</body>" and "</html>".
void HtmlPageEnd();

// Raw text: a tab and |text| with no line end, so that the next operation
// continues the line.
void HtmlText(const std::string& text);
// Two tabs, |text| and a line end.
void HtmlLine(const std::string& text);

// Block elements.
void HtmlH(int32_t level, const std::string& text, const std::string& style, const std::string& id,
           const std::string& extra);
// Writes id before style, unlike every other element.
void HtmlP(const std::string& text, const std::string& style, const std::string& id,
           const std::string& extra);
void HtmlHr();
void HtmlBr();

// Lists.
void HtmlUl(const std::string& style, const std::string& id, const std::string& extra);
void HtmlLi(const std::string& text, const std::string& style, const std::string& id,
            const std::string& extra);
void HtmlUlEnd();

// Inline elements, one line each: a tab, the element with style and id, the
// text and the end tag.
void HtmlCite(const std::string& text, const std::string& style, const std::string& id,
              const std::string& extra);
void HtmlVar(const std::string& text, const std::string& style, const std::string& id,
             const std::string& extra);
void HtmlCode(const std::string& text, const std::string& style, const std::string& id,
              const std::string& extra);
void HtmlDfn(const std::string& text, const std::string& style, const std::string& id,
             const std::string& extra);
void HtmlStrong(const std::string& text, const std::string& style, const std::string& id,
                const std::string& extra);
void HtmlEm(const std::string& text, const std::string& style, const std::string& id,
            const std::string& extra);

// Links and anchors.
void HtmlAnchor(const std::string& name);
// A link to the anchor |name| of the same page; it has no id attribute.
void HtmlLinkTo(const std::string& name, const std::string& text, const std::string& style,
                const std::string& extra);
// A link to |address| opening in |target|; |extra| stands before the target
// attribute.
void HtmlLink(const std::string& address, const std::string& target, const std::string& text,
              const std::string& style, const std::string& id, const std::string& extra);

// Tables. HtmlTable writes width before border although border comes first.
void HtmlTable(int32_t border, int32_t width, const std::string& style, const std::string& id,
               const std::string& extra);
void HtmlTr();
void HtmlTd(const std::string& text, int32_t width, int32_t colspan, int32_t rowspan,
            const std::string& style, const std::string& id, const std::string& extra);
void HtmlTrEnd();
void HtmlTableEnd();

// The text that the element operations above write, for a caller that
// needs an element's bytes before they are written (the activity log,
// which must know that its event fits, and writes a new page whole).
// HtmlBr() appends HtmlBrMarkup(), HtmlTd(...) appends HtmlTdMarkup(...)
// with the same arguments, and so on.
std::string HtmlPageHeadMarkup(const std::string& title, const std::string& style_sheet);
std::string HtmlPageEndMarkup();
std::string HtmlHMarkup(int32_t level, const std::string& text, const std::string& style,
                        const std::string& id, const std::string& extra);
std::string HtmlPMarkup(const std::string& text, const std::string& style, const std::string& id,
                        const std::string& extra);
std::string HtmlHrMarkup();
std::string HtmlBrMarkup();
std::string HtmlAnchorMarkup(const std::string& name);
std::string HtmlTableMarkup(int32_t border, int32_t width, const std::string& style,
                            const std::string& id, const std::string& extra);
std::string HtmlTrMarkup();
std::string HtmlTdMarkup(const std::string& text, int32_t width, int32_t colspan, int32_t rowspan,
                         const std::string& style, const std::string& id, const std::string& extra);
std::string HtmlTrEndMarkup();
std::string HtmlTableEndMarkup();

// Scripts.
void HtmlScript(const std::string& type);
void HtmlScriptEnd();

// Files.
// Appends |text| and a line end to |file|, creating it if absent.
void AppendLine(const std::string& file, const std::string& text);
// Creates |file| empty if absent; an existing file keeps its content.
void TouchFile(const std::string& file);

#endif  // ZELB_HTMLLOG_HTML_WRITER_H_
