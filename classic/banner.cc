/*
 * Chooses the text lines of an advert slot, its own for some slots and the shared ones for the
 * rest, and writes them inside the classic frame.
 */
#include "classic/banner.h"

namespace classic {

const AdFrame kClassicFrame = {"=======================================",
                               "===================================yAD="};

std::vector<std::string> ClassicAdvertLines(int slot) {
  switch (slot) {
    // Text and padding add up to the frame's width: 5 + 29 + 5 = 39.
    case 2: return PaddedLines({{"Get a coupon at www.fatmac.zb", 5, 5}, {"LET'S Go!", 14, 16}});
    case 14: return PaddedLines({{"Your Advertisement here", 7, 9}, {"", 0, 0}});
    case 15: {
      std::vector<std::string> lines = AdvertLines(15);
      lines[1] = PaddedLines({{"As low as 250% Monthly APR", 6, 7}})[0];
      return lines;
    }
    default: return AdvertLines(slot);
  }
}

void WriteClassicBanner(std::ostream& out, int slot) {
  WriteFramed(out, kClassicFrame, ClassicAdvertLines(slot));
}

}  // namespace classic
