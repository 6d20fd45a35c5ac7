// The advertising banner at the top of every screen: sixteen slots, fifteen
// built-in advertisements and the customer's own in slot 14, read from
// "zAd.ad".
#ifndef ZELB_SCREENS_BANNER_H_
#define ZELB_SCREENS_BANNER_H_

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

constexpr int kBannerSlots = 16;
constexpr int kCustomerSlot = 14;
extern const char kAdFileName[];  // "zAd.ad"

// One text line of an advertisement, centred by spaces before and after.
struct AdLine {
  const char* text;
  int before;
  int after;
};

// The rules that frame an advertisement.
struct AdFrame {
  const char* top;
  const char* bottom;
};
extern const AdFrame kBannerFrame;  // 40 characters, ending "yAD="

// The text lines of built-in slot |slot| (1 to 16), padded to their width.
// Slot 14 gives the default advertisement shown while no customer file is
// readable.
std::vector<std::string> AdvertLines(int slot);
// The lines of |line_table| padded as they give.
std::vector<std::string> PaddedLines(const std::vector<AdLine>& line_table);

// A slot drawn from the process-wide generator, every slot equally likely.
int DrawSlot();

// Writes |lines| between the rules of |frame|, each with a line end.
void WriteFramed(std::ostream& out, const AdFrame& frame, const std::vector<std::string>& lines);

// The bytes of the customer file read and shown at a time.
constexpr size_t kAdReadBlock = 1 << 16;

// Writes the banner of |slot|. Slot 14 shows |customer_file| (the opened
// "zAd.ad", or nullptr if it could not be opened): its lines as they are,
// without the "\r" of a CR LF line end, and the line of the last read, which
// is empty after a final line end, each followed by "\n". The file is shown
// as it is read, a block at a time: however long it or any of its lines is,
// no more of it is held.
void WriteBanner(std::ostream& out, int slot, std::istream* customer_file);

// Writes the banner of a drawn slot to standard output, with "zAd.ad" as
// the customer file.
void ShowBanner();

// Lets the next ShowBanner take |names|, a listing of the working folder
// taken a moment before (the start's), as its look at "zAd.ad": where the
// file is not among them, that banner opens nothing. Each later banner
// opens the file again, so a new advertisement still shows on the next
// screen.
void TakeListingForNextBanner(const std::vector<std::string>& names);

#endif  // ZELB_SCREENS_BANNER_H_
