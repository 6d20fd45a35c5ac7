// The activity log page and its style sheet.
#ifndef ZELB_HTMLLOG_LOG_PAGE_H_
#define ZELB_HTMLLOG_LOG_PAGE_H_

#include <string>

// Starts a new activity log in the working folder: appends the sixteen rules
// of the log's style sheet to "style.css" (created if absent, never
// replaced, so an existing sheet grows by sixteen lines), with |background|
// as the page's background image, and writes "log.html" anew as a closed
// page of 24 lines holding the title and the header row of the six columns,
// whatever the file held before. A file that cannot be written is skipped
// silently.
void CreateLog(const std::string& background);

#endif  // ZELB_HTMLLOG_LOG_PAGE_H_
