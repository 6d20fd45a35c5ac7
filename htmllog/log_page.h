// The activity log page and its style sheet.
#ifndef ZELB_HTMLLOG_LOG_PAGE_H_
#define ZELB_HTMLLOG_LOG_PAGE_H_

#include <string>
#include <string_view>

#include "platform/file.h"

// How a new page treats the style sheet: a page started anew (the first,
// or one deleted by hand) appends its rules; the page that a rotation starts
// writes them only where no sheet is, so that rotations never grow it.
enum class StyleSheet { kAppendRules, kIfMissing };

// Starts a new activity log in the working folder: appends the sixteen rules
// of the log's style sheet to "style.css" (created if absent, never
// replaced, so an existing sheet grows by sixteen lines; a sheet that cannot
// be written is skipped silently; with StyleSheet::kIfMissing, only where
// nothing has the name), with |background| as the page's
// background image, and creates "log.html" as a closed page of 24 lines
// holding the title and the header row of the six columns. The page
// appears under its name only whole, and never replaces anything: kExists
// if something has the name, kFailed, with nothing under the name, if it
// cannot be written whole (|status| tells why). |lock| is the caller's
// folder lock, which guards the page and its temporary name.
platform::CreateResult CreateLog(const platform::FolderLock& lock, const std::string& background,
                                 platform::Status* status = nullptr,
                                 StyleSheet sheet = StyleSheet::kAppendRules);

// The lines of a new page before its end lines: the head, the title and the
// header row, which the first event follows.
std::string PageHeadMarkup();

// The page's background: a small dark JPEG image (8 by 8 pixels of
// #1B263B), which the browser repeats under the whole page so that the
// style sheet's light colours can be read.
std::string_view BackgroundImage();

// Writes BackgroundImage() under the name |background| in the working
// folder, unless something has that name: the file appears whole or not at
// all, and nothing is replaced or written through a symlink. |lock| is the
// caller's folder lock, which guards the name. A name with a folder in it
// is not written.
void CreateBackground(const platform::FolderLock& lock, const std::string& background);

#endif  // ZELB_HTMLLOG_LOG_PAGE_H_
