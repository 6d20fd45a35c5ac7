#include "teller/session_fixture.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "teller/banner.h"

testing_support::SessionResult RunTeller(const std::string& input) {
  return testing_support::RunSession(testing_support::BinPath("teller"), input);
}

std::vector<std::string> LoggedEvents() {
  // Every cell of the page in order: six header cells, then per event six
  // event cells and two footer cells.
  std::vector<std::string> cells;
  std::istringstream page(testing_support::ReadFileText("log.html"));
  std::string line;
  while (std::getline(page, line)) {
    const size_t start = line.find("\t\t\t<td ");
    const size_t text = line.find(" >");
    const size_t end = line.rfind("</td>");
    if (start != 0 || text == std::string::npos || end == std::string::npos) continue;
    cells.push_back(line.substr(text + 2, end - text - 2));
  }
  std::vector<std::string> events;
  for (size_t event = 6; event + 8 <= cells.size(); event += 8) {
    events.push_back(cells[event + 2] + " " + cells[event + 3] + " " + cells[event + 4] + " " +
                     cells[event + 5]);
  }
  return events;
}

std::string Normalized(const std::string& out) {
  std::vector<std::string> banners;
  for (int slot = 1; slot <= kBannerSlots; ++slot) {
    std::ostringstream banner;
    WriteBanner(banner, slot, nullptr);
    banners.push_back(banner.str());
  }
  std::ifstream customer_file(kAdFileName, std::ios::binary);
  if (customer_file) {
    std::ostringstream banner;
    WriteBanner(banner, kCustomerSlot, &customer_file);
    banners.push_back(banner.str());
  }
  return testing_support::ReplaceBlocks(out, banners, "[banner]");
}
