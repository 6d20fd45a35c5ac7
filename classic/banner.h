// The classic ad banner: the current banner's slots in a 39-character
// frame, no customer file, and slots 2, 14 and 15 of its own.
#ifndef ZELB_CLASSIC_BANNER_H_
#define ZELB_CLASSIC_BANNER_H_

#include <ostream>
#include <string>
#include <vector>

#include "screens/banner.h"

namespace classic {

extern const AdFrame kClassicFrame;  // 39 characters, ending "yAD="

// The text lines of slot |slot| (1 to 16), padded to their width.
std::vector<std::string> ClassicAdvertLines(int slot);

// Writes slot |slot| framed.
void WriteClassicBanner(std::ostream& out, int slot);

}  // namespace classic

#endif  // ZELB_CLASSIC_BANNER_H_
