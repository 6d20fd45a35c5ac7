/*
 * Runs teller and makes its transcripts comparable: Normalized renders the possible banners with
 * WriteBanner itself and has ReplaceBlocks put a fixed mark in their place.
 */
#include "teller/session_fixture.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "teller/banner.h"

testing_support::SessionResult RunTeller(const std::string& input) {
  return testing_support::RunSession(testing_support::BinPath("teller"), input);
}

std::string Normalized(const std::string& out) {
  std::vector<std::string> banners;
  for (int slot = 1; slot <= kBannerSlots; ++slot) {
    std::ostringstream banner;
    WriteBanner(banner, slot, nullptr);
    banners.push_back(banner.str());
  }
  // Read at the time of the call, so the session's folder must still be the current one.
  std::ifstream customer_file(kAdFileName, std::ios::binary);
  if (customer_file) {
    std::ostringstream banner;
    WriteBanner(banner, kCustomerSlot, &customer_file);
    banners.push_back(banner.str());
  }
  return testing_support::ReplaceBlocks(out, banners, "[banner]");
}
