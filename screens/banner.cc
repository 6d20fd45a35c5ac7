#include "screens/banner.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"
#include "platform/file_stream.h"
#include "platform/operator_log.h"

const char kAdFileName[] = "zAd.ad";
const AdFrame kBannerFrame = {"========================================",
                              "====================================yAD="};

namespace {

const std::vector<AdLine> kSlots[kBannerSlots] = {
    {{"Setup a account now get $200 FREE", 2, 4}},
    {{"Want Fast Food?", 11, 12}, {"Try 120% FatMac", 11, 12}},
    {{"FREE Pizza at PanoraPizza!", 6, 7}},
    {{"Get your free coffee at QOBA RM16", 3, 3}},
    {{"Tired? Try NUKE(tm)", 10, 10}},
    {{"Having problem study Math?", 7, 6}, {"Try Vok automated Calculator", 7, 4}},
    {{"Need to get 36 on ACT No Problem!", 3, 3}, {"Take SuperACT Right now! FDA Approved", 1, 1}},
    {{"Want a new car?", 12, 12}, {"Visit www.zelbmotors.zb today", 5, 5}},
    {{"Register Now", 12, 15}, {"win a free trip to North Korea", 4, 5}},
    {{"Computer Problems?", 11, 10}, {"Call the experts at www.fixzelbpc.zb", 1, 2}},
    {{"Open your Zelb Bank account now!", 3, 4}, {"Check your local Zelb Bank", 6, 7}},
    {{"Need Money fast ?", 11, 11}, {"Apply now at www.fastcash.zb", 5, 6}},
    {{"Need a Cheap and secure computer?", 3, 3}, {"www.zelbsecurecomputers.zb", 6, 7}},
    {{"Your Advertisement here", 7, 9}, {"", 0, 39}},
    {{"Apply a Loan in Zelb Bank", 6, 8}, {"As low as 250% APR", 9, 12}},
    {{"Tired of study? No Problem!", 7, 5},
     {"Try COMA(tm) Ultra-Comfort Pillow", 3, 3},
     {"Guarentee you will never wake up", 4, 3}},
};

// Writes |block|, a piece of the customer file, with the CR of every CR LF
// taken off. Only CR LF ends a line, so a CR that ends the block waits in
// |cr_held| for the next block (or the end of the file) to tell.
void WriteCustomerBlock(std::ostream& out, std::string_view block, bool& cr_held) {
  if (cr_held && block.front() != '\n') out.put('\r');
  cr_held = block.back() == '\r';
  if (cr_held) block.remove_suffix(1);
  size_t cr = 0;
  while ((cr = block.find("\r\n")) != std::string_view::npos) {
    out.write(block.data(), static_cast<std::streamsize>(cr));
    block.remove_prefix(cr + 1);  // the LF starts what is left
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Shows the file as it is read, a block at a time, so that a file of any
// size, even one endless line, takes no more memory than the block.
void WriteCustomerAdvert(std::ostream& out, std::istream& file) {
  std::array<char, kAdReadBlock> block;
  bool cr_held = false;
  do {
    file.read(block.data(), block.size());
    const std::streamsize size = file.gcount();
    if (size > 0) WriteCustomerBlock(out, {block.data(), static_cast<size_t>(size)}, cr_held);
  } while (file.good());
  // A CR that ends the file stays in its line; the last line, which is
  // empty after a final line end, is ended too.
  if (cr_held) out.put('\r');
  out.put('\n');
}

}  // namespace

std::vector<std::string> PaddedLines(const std::vector<AdLine>& line_table) {
  std::vector<std::string> lines;
  lines.reserve(line_table.size());
  for (const AdLine& line : line_table) {
    lines.push_back(std::string(line.before, ' ') + line.text + std::string(line.after, ' '));
  }
  return lines;
}

std::vector<std::string> AdvertLines(int slot) { return PaddedLines(kSlots[slot - 1]); }

// The process-wide generator, so that a seed sets the whole sequence of
// slots; an advertisement draw needs no better randomness.
int DrawSlot() { return std::rand() % kBannerSlots + 1; }  // NOLINT(cert-msc30-c,cert-msc50-cpp)

void WriteFramed(std::ostream& out, const AdFrame& frame, const std::vector<std::string>& lines) {
  out << frame.top << "\n";
  for (const std::string& line : lines) out << line << "\n";
  out << frame.bottom << "\n";
}

void WriteBanner(std::ostream& out, int slot, std::istream* customer_file) {
  if (slot == kCustomerSlot && customer_file != nullptr) {
    WriteCustomerAdvert(out, *customer_file);
    return;
  }
  WriteFramed(out, kBannerFrame, AdvertLines(slot));
}

namespace {

// Tells the operator why the customer's ad could not be opened, once for
// each new cause: the banner is drawn on every screen, and the same line at
// every draw would bury the other lines. An ad that opens clears it, so that
// a cause that comes back is told again.
void TellOpenFailure(const platform::Status& opened) {
  static std::string last_told;
  if (opened.ok()) {
    last_told.clear();
    return;
  }
  const std::string cause = opened.ToString();
  if (cause == last_told) return;
  last_told = cause;
  platform::Report(opened);
}

// The next banner's look at the file was a listing that did not hold it.
bool g_listed_without_ad = false;

// Opens "zAd.ad" for the banner, or leaves it unopened where the listing
// that stands for this screen's look did not hold it.
std::unique_ptr<platform::File> OpenAd() {
  if (std::exchange(g_listed_without_ad, false)) return nullptr;
  platform::Status opened;
  std::unique_ptr<platform::File> file = platform::File::Open(
      kAdFileName, platform::File::Mode::kRead, platform::Access::kShared, &opened);
  TellOpenFailure(opened);
  return file;
}

}  // namespace

void TakeListingForNextBanner(const std::vector<std::string>& names) {
  g_listed_without_ad = std::find(names.begin(), names.end(), kAdFileName) == names.end();
}

void ShowBanner() {
  // The file is opened before the draw, whichever slot is drawn. One that
  // is not a regular file is as good as none; the operator learns why.
  // One open per screen is all that the banner's rules need where there is
  // no file, as there mostly is none: a new advertisement shows at once.
  // Only a file that is there costs more: the open's look that it is a
  // regular file, its reads, and its close. The first screen's look is the
  // start's listing, where it was given one.
  const std::unique_ptr<platform::File> file = OpenAd();
  const int slot = DrawSlot();
  if (!file) {
    WriteBanner(std::cout, slot, nullptr);
    return;
  }
  platform::FileReadBuffer buffer(*file);
  std::istream customer_file(&buffer);
  WriteBanner(std::cout, slot, &customer_file);
}
