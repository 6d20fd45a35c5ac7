#include "htmllog/activity_log.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>

#include "htmllog/html_writer.h"
#include "htmllog/log_event.h"
#include "htmllog/log_page.h"
#include "htmllog/page_scan.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/file_stream.h"

namespace {

const char kCopy[] = "outfile.txt";

[[noreturn]] void ExitUnreadable() {
  std::cout << "Input file failed to open\n" << std::flush;
  std::exit(1);
}

std::unique_ptr<platform::File> Open(const char* name, platform::File::Mode mode) {
  return platform::File::Open(name, mode);
}

// Reads the page's |bytes->size()| bytes from |from| on into |bytes|.
// False if they cannot all be read.
bool ReadBytes(platform::File& page, uint64_t from, std::string* bytes) {
  for (size_t got = 0; got < bytes->size();) {
    const int64_t n = page.ReadAt(from + got, &(*bytes)[got], bytes->size() - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The page's shape up to |size|, read without copying; exits if the page
// cannot be read.
PageShape ReadShape(platform::File& page, uint64_t size) {
  const PageShape shape =
      ScanPageInParts([&page](uint64_t offset, char* buffer,
                              size_t count) { return page.ReadAt(offset, buffer, count); },
                      size);
  if (!shape.read_ok) ExitUnreadable();
  return shape;
}

// The last bytes of the page that a torn event is looked for in: a whole
// event before its fragment, or the page's head, with room to spare.
constexpr uint64_t kTornTail = 8192;

// How many of the page's |size| bytes are the page: all of them, unless it
// ends with the fragment of an event whose write was killed part way
// (TornEventStart). The fragment was never a whole event and is cut away.
uint64_t WholeSize(platform::File& page, uint64_t size) {
  std::string tail(static_cast<size_t>(std::min(size, kTornTail)), '\0');
  const uint64_t from = size - tail.size();
  if (!ReadBytes(page, from, &tail)) return size;
  const std::optional<size_t> torn = TornEventStart(tail, PageHeadMarkup());
  return torn ? from + *torn : size;
}

// The stamp: what proves that the page is exactly as an event of this
// system left it, closed by its end lines with nothing to take off before
// them, so that the next event can be written over its end lines without
// reading it. Kept as the note of the folder's lock file, which every
// machine sharing the folder reads alike, and whose writing changes no time
// of the page.
//
// The page's last bytes that the stamp holds a hash of: a change made
// within the same tick of the file system's clock as the event's own write
// keeps the page's times, but seldom these bytes, and a write killed part
// way never.
constexpr uint64_t kStampedTail = 4096;

// What the stamp is made of: the page's state and its last kStampedTail
// bytes (all of them on a shorter page).
struct PageEnd {
  platform::FileState state;
  std::string tail;
};

// The page's end as it is now; std::nullopt where it cannot be read.
std::optional<PageEnd> ReadPageEnd(platform::File& page) {
  PageEnd end;
  if (!platform::ReadFileState(page, &end.state)) return std::nullopt;
  end.tail.resize(static_cast<size_t>(std::min(end.state.size, kStampedTail)));
  if (!ReadBytes(page, end.state.size - end.tail.size(), &end.tail)) return std::nullopt;
  return end;
}

// The stamp of a page whose end is |end|: its number, size, times and the
// FNV-1a hash of its tail.
std::string StampOf(const PageEnd& end) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : end.tail) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return "log " + std::to_string(end.state.number) + " " + std::to_string(end.state.size) + " " +
         std::to_string(end.state.modified) + " " + std::to_string(end.state.changed) + " " +
         std::to_string(hash);
}

// The page's end, if the stamp that the lock file keeps proves the page as
// the last event left it.
std::optional<PageEnd> StampedEnd(const platform::FolderLock& lock, platform::File& page) {
  const std::string kept = lock.ReadNote();
  if (kept.empty()) return std::nullopt;
  std::optional<PageEnd> end = ReadPageEnd(page);
  if (!end || StampOf(*end) != kept) return std::nullopt;
  return end;
}

// Stamps a page that an event has just left closed with |end|, or takes the
// stamp away where its end could not be told.
void RenewStamp(platform::FolderLock& lock, const std::optional<PageEnd>& end) {
  if (!end || !lock.WriteNote(StampOf(*end))) lock.WriteNote("");
}

// The line end of the last line that |bytes| end, which the event's lines
// take, so that a page that machines of both platforms write keeps one
// kind at its end and is never copied for it; this platform's own when that
// line has none.
platform::LineEnd LineEndOf(std::string_view bytes) {
  if (bytes.empty() || bytes.back() != '\n') return platform::kTextLineEnd;
  return bytes.size() >= 2 && bytes[bytes.size() - 2] == '\r' ? platform::LineEnd::kCrLf
                                                              : platform::LineEnd::kLf;
}

// The line end of the last line of the page's first |size| bytes.
platform::LineEnd LastLineEnd(platform::File& page, uint64_t size) {
  std::string last(static_cast<size_t>(std::min<uint64_t>(size, 2)), '\0');
  return ReadBytes(page, size - last.size(), &last) ? LineEndOf(last) : platform::kTextLineEnd;
}

// An event written into the page in place: the page's bytes from |at| to
// its end (its closing end lines, a torn event's fragment, or nothing) give
// way to |text| (the event's lines and the end lines), with |line_end|.
struct InPlaceWrite {
  uint64_t at = 0;
  uint64_t old_size = 0;
  std::string text;
  platform::LineEnd line_end = platform::kTextLineEnd;
  // What stands at |at| again if the write fails part way: the end lines
  // that closed the page, or nothing.
  std::string undo;
};

// Makes |write| in one positioned write, provided the page has room for
// it: a file-size limit or a full disk would cut it short. The page shrinks
// only if what gave way was longer than the text. A write that fails all
// the same is undone: the page is cut back and the undo written at |at|.
// True if the event was written.
bool WriteInPlace(platform::File& page, const InPlaceWrite& write) {
  const uint64_t new_size = write.at + platform::TextFileSize(write.text, write.line_end);
  if (!page.Reserve(new_size)) return false;
  if (page.WriteAt(write.at, write.text, write.line_end)) {
    return new_size >= write.old_size || page.Truncate(new_size);
  }
  page.Truncate(
      std::min(write.old_size, write.at + platform::TextFileSize(write.undo, write.line_end)));
  page.WriteAt(write.at, write.undo, write.line_end);
  return false;
}

// The event written over the end lines of a page whose stamp holds, and
// whose end is |end|.
InPlaceWrite OverEndLines(const PageEnd& end, const std::string& event) {
  InPlaceWrite write;
  write.line_end = LineEndOf(end.tail);
  write.undo = HtmlPageEndMarkup();
  write.old_size = end.state.size;
  write.at =
      write.old_size - std::min(write.old_size, platform::TextFileSize(write.undo, write.line_end));
  write.text = event + HtmlPageEndMarkup();
  return write;
}

// The page's end after |write| over a page whose end was |before|: its
// state read anew, its tail told from the bytes written rather than read
// again, where the write started within the tail known before.
std::optional<PageEnd> EndAfter(platform::File& page, const PageEnd& before,
                                const InPlaceWrite& write) {
  PageEnd end;
  const uint64_t tail_start = before.state.size - before.tail.size();
  const std::string written = platform::WithLineEnds(write.text, write.line_end);
  if (!platform::ReadFileState(page, &end.state) || write.at < tail_start ||
      end.state.size != write.at + written.size()) {
    return ReadPageEnd(page);
  }
  const std::string bytes = before.tail.substr(0, write.at - tail_start) + written;
  end.tail = bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), kStampedTail));
  return end;
}

// The other way of writing an event: a complete copy of the page's first
// |size| bytes read through |page|, without the lines that are exactly an
// end line, with |event| and the end lines after it, written to the
// temporary file (created afresh, never written through: the caller
// removed whatever had its name) and renamed over the page. Its undo is the copy's
// removal: on any failure the page is untouched and no temporary file is
// left. |page| is closed before the rename, and no other handle of the page
// may be open then: Windows renames nothing over an open file.
bool WriteThroughCopy(std::unique_ptr<platform::File> page, uint64_t size,
                      const std::string& event) {
  bool written = false;
  if (platform::CreateEmptyFile(kCopy, platform::Access::kShared)) {
    const std::unique_ptr<platform::File> copy = Open(kCopy, platform::File::Mode::kAppend);
    if (copy) {
      platform::FileWriteBuffer out_buffer(*copy);
      std::ostream out(&out_buffer);
      uint64_t offset = 0;
      const PageShape shape = ScanPage(
          [&page, &offset, size](char* buffer, size_t count) {
            const int64_t n = page->ReadAt(
                offset, buffer, static_cast<size_t>(std::min<uint64_t>(count, size - offset)));
            if (n > 0) offset += static_cast<uint64_t>(n);
            return n;
          },
          &out);
      out << event << HtmlPageEndMarkup() << std::flush;
      written = shape.read_ok && out.good();
    }
  }
  page.reset();
  if (written && platform::RenameFile(kCopy, kPage)) return true;
  platform::RemoveFile(kCopy);
  return false;
}

// Reads the whole page, cuts away a torn event's fragment, takes every end
// line off and writes the event after what is left: in place where cutting
// the page keeps the lines that the copy would hold, else through the copy.
// |page| is the page opened for writing, or null if it cannot be written in
// place.
void AddAfterWholeLook(platform::FolderLock& lock, std::unique_ptr<platform::File> page,
                       const std::string& event) {
  std::unique_ptr<platform::File> reader = Open(kPage, platform::File::Mode::kRead);
  const int64_t size = reader ? reader->Size() : -1;
  if (size < 0) ExitUnreadable();
  const uint64_t whole = WholeSize(*reader, static_cast<uint64_t>(size));
  const PageShape shape = ReadShape(*reader, whole);
  InPlaceWrite write;
  write.at = shape.tail;
  write.old_size = static_cast<uint64_t>(size);
  // The event must start on a line of its own.
  write.text = (shape.OpenEnd() ? "\n" : "") + event + HtmlPageEndMarkup();
  write.line_end = LastLineEnd(*reader, whole);
  const bool closed = shape.tail < shape.size || whole < write.old_size;
  write.undo = closed ? HtmlPageEndMarkup() : "";
  if (page && shape.CutKeepsLines()) {
    if (WriteInPlace(*page, write)) RenewStamp(lock, ReadPageEnd(*page));
    return;
  }
  const bool writable = page != nullptr;
  page.reset();
  if (WriteThroughCopy(std::move(reader), whole, event)) {
    const std::unique_ptr<platform::File> replaced = Open(kPage, platform::File::Mode::kRead);
    RenewStamp(lock, replaced ? ReadPageEnd(*replaced) : std::nullopt);
    return;
  }
  // No copy: the closing end lines are cut in place, and the page keeps
  // what the copy would have taken off, so it is not stamped.
  lock.WriteNote("");
  page = writable ? Open(kPage, platform::File::Mode::kUpdate) : nullptr;
  if (page) WriteInPlace(*page, write);
}

// Adds |event| and the end lines to the page, opened for writing in |page|
// (null if it cannot be), without reading the page when its stamp holds.
// Every call to the file system counts: on a shared folder each crosses the
// network.
void AddEvent(platform::FolderLock& lock, std::unique_ptr<platform::File> page,
              const std::string& event) {
  const std::optional<PageEnd> stamped = page ? StampedEnd(lock, *page) : std::nullopt;
  if (stamped) {
    const InPlaceWrite write = OverEndLines(*stamped, event);
    if (WriteInPlace(*page, write)) RenewStamp(lock, EndAfter(*page, *stamped, write));
    return;
  }
  // A copy left by an event that was stopped half way is of no use, and
  // the copy is made afresh.
  platform::RemoveFile(kCopy);
  AddAfterWholeLook(lock, std::move(page), event);
}

}  // namespace

void WriteLog(int32_t account, int32_t action, int32_t amount, char result,
              const std::string& background) {
  platform::FolderLock lock;
  // Without the lock (a folder that cannot be written, where the lock file
  // cannot be made) the page is not written, so that events of two
  // programs never mix: the event is dropped, as on a page that cannot be
  // written. A page that cannot be read still ends the program.
  if (!lock.held()) {
    if (!Open(kPage, platform::File::Mode::kRead)) ExitUnreadable();
    return;
  }
  // A page is started only where none exists: one that is there but
  // cannot be read ends the program below, with every earlier event kept.
  // One that cannot be written whole is not started at all.
  std::unique_ptr<platform::File> page = Open(kPage, platform::File::Mode::kUpdate);
  const bool started = !page && platform::LookUp(kPage) == platform::Entry::kMissing &&
                       CreateLog(background) == platform::CreateResult::kCreated;
  if (started) page = Open(kPage, platform::File::Mode::kUpdate);
  AddEvent(lock, std::move(page),
           EventMarkup(platform::LocalDateTime(), account, action, amount, result));
  if (started) CreateBackground(background);
}
