#include "htmllog/log_event.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "htmllog/log_page.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace {

// Every event, with the longest texts its cells can have, keeps to the
// limits that the torn-event rule relies on: it is shorter than
// kEventSizeLimit with either line end, and none of its cells holds what the
// rule takes for markup, so that a page ending with it and a fragment of the
// next event is cut right after it.
TEST(LogEventTest, EveryEventKeepsToTheLimitsOfTheTornEventRule) {
  const platform::DateTime when{"12/31/99", "23:59:59"};
  const std::string head = PageHeadMarkup();
  for (const platform::LineEnd line_end : {platform::LineEnd::kLf, platform::LineEnd::kCrLf}) {
    const std::string page_head = platform::WithLineEnds(head, line_end);
    EXPECT_LT(page_head.size(), kEventSizeLimit);
    for (const int32_t action : {0, 1, 2, 3, 4, 5, 6, -1}) {
      for (const char result : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message()
                     << "action " << action << ", result " << int{result}
                     << (line_end == platform::LineEnd::kLf ? ", LF" : ", CR LF"));
        const std::string event =
            platform::WithLineEnds(EventMarkup(when, INT_MIN, action, INT_MIN, result), line_end);
        EXPECT_LT(event.size(), kEventSizeLimit);
        const std::string fragment = event.substr(0, event.size() / 2);
        EXPECT_EQ(TornEventStart(page_head + event + fragment, head),
                  page_head.size() + event.size());
        EXPECT_EQ(TornEventStart(page_head + fragment, head), page_head.size());
      }
    }
  }
}

}  // namespace
