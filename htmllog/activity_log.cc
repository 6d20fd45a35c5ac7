#include "htmllog/activity_log.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "htmllog/html_writer.h"
#include "htmllog/log_event.h"
#include "htmllog/log_index.h"
#include "htmllog/log_page.h"
#include "htmllog/page_scan.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/file_stream.h"
#include "platform/folder.h"
#include "platform/operator_log.h"
#include "text/hash.h"

const char kLogCopy[] = "outfile.txt";

namespace {

[[noreturn]] void ExitUnreadable() {
  std::cout << "Input file failed to open\n" << std::flush;
  std::exit(1);
}

std::unique_ptr<platform::File> Open(const char* name, platform::File::Mode mode,
                                     platform::Status* status = nullptr) {
  return platform::File::Open(name, mode, platform::Access::kShared, status);
}

// Keeps |failure| in |status| unless an earlier failure is there: the first
// step that failed is the cause. False, for the caller's return.
bool Keep(platform::Status* status, const platform::Status& failure) {
  if (status->ok()) *status = failure;
  return false;
}

// Up to |count| of the page's bytes from |from| on: fewer where the page
// ends before; std::nullopt on a read error, told in |status| if given.
std::optional<std::string> ReadAtMost(platform::File& page, uint64_t from, size_t count,
                                      platform::Status* status = nullptr) {
  std::string bytes(count, '\0');
  size_t got = 0;
  while (got < count) {
    const int64_t n = page.ReadAt(from + got, &bytes[got], count - got, status);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Reads the page's |bytes->size()| bytes from |from| on into |bytes|.
// False if they cannot all be read.
bool ReadBytes(platform::File& page, uint64_t from, std::string* bytes) {
  std::optional<std::string> read = ReadAtMost(page, from, bytes->size());
  if (!read || read->size() != bytes->size()) return false;
  *bytes = std::move(*read);
  return true;
}

// The page's shape up to |size|, read without copying (read_ok false if
// it cannot be read, with the read's failure in |status|). The parts are
// read on threads of their own: the failures go into |status| one at a
// time.
PageShape ReadShape(platform::File& page, uint64_t size, platform::Status* status) {
  std::mutex failed;
  return ScanPageInParts(
      [&page, &failed, status](uint64_t offset, char* buffer, size_t count) {
        platform::Status read;
        const int64_t got = page.ReadAt(offset, buffer, count, &read);
        if (got < 0) {
          const std::lock_guard<std::mutex> hold(failed);
          platform::SetStatus(status, std::move(read));
        }
        return got;
      },
      size);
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

// The page's end as it is now, or, with |as_opened|, as its open saw it:
// the page has just been opened under the folder lock, and that look saves
// a call; std::nullopt where it cannot be read.
std::optional<PageEnd> ReadPageEnd(platform::File& page, bool as_opened = false) {
  PageEnd end;
  const bool stated = as_opened ? platform::ReadOpenedFileState(page, &end.state)
                                : platform::ReadFileState(page, &end.state);
  if (!stated) return std::nullopt;
  end.tail.resize(static_cast<size_t>(std::min(end.state.size, kStampedTail)));
  if (!ReadBytes(page, end.state.size - end.tail.size(), &end.tail)) return std::nullopt;
  return end;
}

// The stamp of a page whose end is |end|: its number, size, times and the
// hash of its tail.
std::string StampOf(const PageEnd& end) {
  return "log " + std::to_string(end.state.number) + " " + std::to_string(end.state.size) + " " +
         std::to_string(end.state.modified) + " " + std::to_string(end.state.changed) + " " +
         std::to_string(Fnv1aHash(end.tail));
}

// Where an owed event's first byte is about to stand, told right before the
// write that makes it visible: at |offset| of |target|, the page, or the copy
// that is renamed over |replaced|. |before| holds bytes known to end at
// |offset| (all that the record's hash needs, or fewer: the rest is read).
struct EventPlace {
  platform::File& target;
  uint64_t offset = 0;
  std::string_view before;
  platform::File* replaced = nullptr;
};

// Keeps an owed event's record (see WriteOwedEvent) for |place|. A failure
// (the record could not be kept) means that the event is not written. Empty
// for a plain event, which keeps no record and so costs no call more.
using Recorder = std::function<platform::Status(const EventPlace& place)>;

platform::Status Record(const Recorder& record, const EventPlace& place) {
  return record ? record(place) : platform::Status();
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

// Whether |tail|, the page's last bytes, ends with the end lines, in the
// line end of its last line.
bool EndsWithEndLines(std::string_view tail) {
  const std::string end_lines = platform::WithLineEnds(HtmlPageEndMarkup(), LineEndOf(tail));
  return tail.size() >= end_lines.size() &&
         tail.substr(tail.size() - end_lines.size()) == end_lines;
}

// The page's end, if the stamp that the lock file keeps proves the page,
// just opened, as the last event left it. The stamp is believed only over a tail that ends
// with the end lines, which the event writes over: a page cut by hand and
// stamped to match would otherwise lose the bytes of its last event.
std::optional<PageEnd> StampedEnd(const platform::FolderLock& lock, platform::File& page) {
  const std::string kept = lock.ReadNote();
  if (kept.empty()) return std::nullopt;
  std::optional<PageEnd> end = ReadPageEnd(page, true);
  if (!end || StampOf(*end) != kept || !EndsWithEndLines(end->tail)) return std::nullopt;
  return end;
}

// Stamps a page that an event has just left closed with |end|, or takes the
// stamp away where its end could not be told.
void RenewStamp(platform::FolderLock& lock, const std::optional<PageEnd>& end) {
  if (!end || !lock.WriteNote(StampOf(*end))) lock.WriteNote("");
}

// Bytes of the page read once and known without reading them again: |bytes|
// stand at |from|, and end where the page ended then.
struct KnownTail {
  uint64_t from = 0;
  std::string bytes;
};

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
  // Where the event's first byte will stand: at |at|, or after the line
  // end that closes the page's last line.
  uint64_t event_at = 0;
  // The page's last bytes before the write.
  KnownTail known;
  // The page is left with nothing to take off before its end lines, and is
  // stamped after the write.
  bool stamps = true;
};

// Makes |write| in one positioned write, after the event's record, if any,
// and only while the lock file bears its name, as every visible change: a
// holder of a lock file that lost it may be writing the page too. The page
// shrinks only if what gave way was longer than the text. A write that
// fails (a file-size limit, a full disk) is undone: the page is cut back and
// the undo written at |at|, within the page's old bytes. Its room is not
// checked first: that would cost two calls more on every event, and the
// write's own result tells as much. A record left by a write that failed
// points at bytes that are not its event, so the event stays owed; a write
// killed part way leaves a torn event, which the next event cuts away,
// since the page's times no longer match its stamp. True if the event was
// written; else |status| tells why.
bool WriteInPlace(const platform::FolderLock& lock, platform::File& page, const InPlaceWrite& write,
                  const Recorder& record, platform::Status* status) {
  const std::string stored = platform::WithLineEnds(write.text, write.line_end);
  const uint64_t new_size = write.at + stored.size();
  // The bytes that end where the event starts: the known ones up to |at|,
  // and the line end that closes the page's last line, if the text has one.
  std::string before;
  if (write.at >= write.known.from) {
    before = write.known.bytes.substr(0, static_cast<size_t>(write.at - write.known.from));
  }
  before += stored.substr(0, static_cast<size_t>(write.event_at - write.at));
  const platform::Status recorded = Record(record, {page, write.event_at, before});
  if (!recorded) return Keep(status, recorded);
  const platform::Status named = platform::Guard(lock).StillNamed();
  if (!named) return Keep(status, named);
  const platform::Status written = page.WriteAt(write.at, write.text, write.line_end);
  if (written) {
    if (new_size >= write.old_size) return true;
    const platform::Status cut = page.Truncate(new_size);
    return cut || Keep(status, cut);
  }
  Keep(status, written);
  page.Truncate(
      std::min(write.old_size, write.at + platform::TextFileSize(write.undo, write.line_end)));
  page.WriteAt(write.at, write.undo, write.line_end);
  return false;
}

// An owed event's write confirmed before its entry goes (the mark that it
// is on the page): the page flushed to disk, then the lock file's name
// checked again. A removal between the check before the write and the write
// itself is caught here: the entry stays, with its record, and the next
// holder's look at the page decides. |page| is null where the event went
// through the copy, flushed before its rename. True for a plain event.
bool Confirmed(const platform::FolderLock& lock, platform::File* page, const Recorder& record,
               platform::Status* status) {
  if (!record) return true;
  if (page) {
    const platform::Status synced = page->Sync();
    if (!synced) return Keep(status, synced);
  }
  const platform::Status named = platform::Guard(lock).StillNamed();
  return named || Keep(status, named);
}

// The page's end after |write|: its state read anew, its tail told from the
// bytes written rather than read again, where the write started within the
// bytes known before.
std::optional<PageEnd> EndAfter(platform::File& page, const InPlaceWrite& write) {
  PageEnd end;
  const std::string written = platform::WithLineEnds(write.text, write.line_end);
  if (!platform::ReadFileState(page, &end.state) || write.at < write.known.from ||
      end.state.size != write.at + written.size()) {
    return ReadPageEnd(page);
  }
  const std::string bytes = write.known.bytes.substr(0, write.at - write.known.from) + written;
  end.tail = bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), kStampedTail));
  return end;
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
  write.event_at = write.at;
  write.known = {end.state.size - end.tail.size(), end.tail};
  return write;
}

// The last bytes of the page that a torn event is looked for in: its last
// whole event, or its head, and the fragment after it.
constexpr uint64_t kTornTail = 2 * kEventSizeLimit;

// What a look at the whole page tells.
struct WholeLook {
  uint64_t size = 0;
  // How many of its bytes are the page: all of them, unless it ends with
  // the fragment of an event whose write was killed part way
  // (TornEventStart). The fragment was never a whole event and is cut away.
  uint64_t whole = 0;
  // The shape of the page's |whole| bytes.
  PageShape shape;
  // Its last kTornTail bytes (all of them on a shorter page; none where they
  // cannot be read).
  KnownTail tail;
};

// Reads the whole page; std::nullopt where it cannot be read, with the
// read's failure in |status|.
std::optional<WholeLook> LookWhole(platform::File& page, platform::Status* status) {
  const int64_t size = page.Size(status);
  if (size < 0) return std::nullopt;
  WholeLook look;
  look.size = look.whole = static_cast<uint64_t>(size);
  look.tail.bytes.resize(static_cast<size_t>(std::min(look.size, kTornTail)));
  look.tail.from = look.size - look.tail.bytes.size();
  if (ReadBytes(page, look.tail.from, &look.tail.bytes)) {
    const std::optional<size_t> torn = TornEventStart(look.tail.bytes, PageHeadMarkup());
    if (torn) look.whole = look.tail.from + *torn;
  } else {
    look.tail = {look.size, ""};
  }
  look.shape = ReadShape(page, look.whole, status);
  if (!look.shape.read_ok) return std::nullopt;
  return look;
}

// The event written in place after what the page holds without its closing
// end lines and a torn event's fragment, on a line of its own.
InPlaceWrite AfterWholeLook(const WholeLook& look, const std::string& event) {
  InPlaceWrite write;
  write.at = look.shape.tail;
  write.old_size = look.size;
  const std::string line_start = look.shape.OpenEnd() ? "\n" : "";
  write.text = line_start + event + HtmlPageEndMarkup();
  // The known bytes hold the last line end before |whole|: a fragment
  // starts after a whole event's, and on a short page they start the page.
  write.line_end =
      LineEndOf(std::string_view(look.tail.bytes).substr(0, look.whole - look.tail.from));
  write.event_at = write.at + platform::TextFileSize(line_start, write.line_end);
  const bool closed = look.shape.tail < look.shape.size || look.whole < look.size;
  write.undo = closed ? HtmlPageEndMarkup() : "";
  write.known = look.tail;
  write.stamps = look.shape.CutKeepsLines();
  return write;
}

// Writes the copy (created afresh, never written through: the caller
// removed whatever had its name): the page's first |size| bytes read
// through |page|, without the lines that are exactly an end line, then
// |event| and the end lines, flushed to disk; and the event's record, if
// any. True if all of it was done; else |status| tells why.
bool WriteCopy(platform::File& page, uint64_t size, const std::string& event,
               const Recorder& record, platform::Status* status) {
  const platform::Status created = platform::CreateEmptyFile(kLogCopy, platform::Access::kShared);
  if (!created) return Keep(status, created);
  const std::unique_ptr<platform::File> copy =
      Open(kLogCopy, platform::File::Mode::kAppend, status);
  if (!copy) return false;
  platform::FileWriteBuffer out_buffer(*copy);
  std::ostream out(&out_buffer);
  uint64_t offset = 0;
  const PageShape shape = ScanPage(
      [&page, &offset, size, status](char* buffer, size_t count) {
        const int64_t n = page.ReadAt(
            offset, buffer, static_cast<size_t>(std::min<uint64_t>(count, size - offset)), status);
        if (n > 0) offset += static_cast<uint64_t>(n);
        return n;
      },
      &out);
  const std::string appended = event + HtmlPageEndMarkup();
  out << appended << std::flush;
  if (!shape.read_ok) return false;
  if (!out_buffer.status()) return Keep(status, out_buffer.status());
  const platform::Status synced = copy->Sync();
  if (!synced) return Keep(status, synced);
  if (!record) return true;
  const int64_t copy_size = copy->Size(status);
  if (copy_size < 0) return false;
  // The copy is written only at its end: its bytes before the event are
  // read through a reader of its own.
  const std::unique_ptr<platform::File> reader =
      Open(kLogCopy, platform::File::Mode::kRead, status);
  if (!reader) return false;
  const platform::Status recorded = Record(
      record,
      {*reader, static_cast<uint64_t>(copy_size) - platform::TextFileSize(appended), "", &page});
  return recorded || Keep(status, recorded);
}

// The other way of writing an event: the copy (WriteCopy) renamed over the
// page, the folder flushed after. Its undo is the copy's removal: on any
// failure the page is untouched and no copy is left. |lock| is the folder
// lock held, which guards both names. |page| is closed before the rename,
// and no other handle of the page may be open then: Windows renames
// nothing over an open file.
bool WriteThroughCopy(const platform::FolderLock& lock, std::unique_ptr<platform::File> page,
                      uint64_t size, const std::string& event, const Recorder& record,
                      platform::Status* status) {
  const bool written = WriteCopy(*page, size, event, record, status);
  page.reset();
  if (written) {
    const platform::Status renamed = platform::RenameDurably(lock, kLogCopy, kPage);
    if (renamed) return true;
    Keep(status, renamed);
  }
  platform::RemoveFile(kLogCopy);
  return false;
}

// The event written through the copy (WriteThroughCopy) over a page that
// |reader| reads, of |whole| bytes, and the page that replaced it stamped.
// False if there is no copy: |page|, closed for the rename, is then the page
// opened anew (null if it was null, or cannot be opened), to be cut in place
// after all; it keeps what the copy would have taken off, so its stamp is
// taken away first.
bool AddThroughCopy(platform::FolderLock& lock, std::unique_ptr<platform::File>& page,
                    std::unique_ptr<platform::File> reader, uint64_t whole,
                    const std::string& event, const Recorder& record, platform::Status* status) {
  const bool writable = page != nullptr;
  page.reset();
  if (WriteThroughCopy(lock, std::move(reader), whole, event, record, status)) {
    const std::unique_ptr<platform::File> replaced = Open(kPage, platform::File::Mode::kRead);
    RenewStamp(lock, replaced ? ReadPageEnd(*replaced, true) : std::nullopt);
    return true;
  }
  lock.WriteNote("");
  page = writable ? Open(kPage, platform::File::Mode::kUpdate) : nullptr;
  return false;
}

// The mark of a rotation begun: "rotate ARCHIVE NUMBER", the lock file's
// note from right before the page is renamed to archive ARCHIVE until the
// event after it renews the stamp. NUMBER is the page's file number, which
// the archive keeps: a missing page with a mark whose archive bears that
// number was moved aside by a rotation cut short, not deleted by hand.
struct RotationMark {
  uint64_t archive = 0;
  uint64_t number = 0;
};

constexpr std::string_view kMarkStart = "rotate ";

std::string MarkText(const RotationMark& mark) {
  return std::string(kMarkStart) + std::to_string(mark.archive) + " " + std::to_string(mark.number);
}

std::optional<uint64_t> NumberOf(std::string_view text);

std::optional<RotationMark> ParseMark(std::string_view note) {
  if (!note.starts_with(kMarkStart)) return std::nullopt;
  note.remove_prefix(kMarkStart.size());
  const size_t space = note.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::optional<uint64_t> archive = NumberOf(note.substr(0, space));
  const std::optional<uint64_t> number = NumberOf(note.substr(space + 1));
  if (!archive || !number) return std::nullopt;
  return RotationMark{*archive, *number};
}

// The index as it is now: empty where there is none; std::nullopt where it
// cannot be read, with |status| telling why.
std::optional<std::string> ReadIndex(platform::Status* status = nullptr) {
  std::string index;
  switch (platform::ReadFile(kLogIndex, kPageLimit, &index, /*text=*/true, status)) {
    case platform::ReadResult::kRead: return index;
    case platform::ReadResult::kMissing: return "";
    case platform::ReadResult::kUnreadable: return std::nullopt;
  }
  return std::nullopt;
}

// The number the next archive takes: one past the newest of the index, or,
// without an index, of one listing of the folder.
std::optional<uint64_t> NextArchive(bool listed, platform::Status* status) {
  uint64_t newest = 0;
  if (!listed) {
    for (const uint64_t number : IndexedArchives(ReadIndex().value_or(""))) {
      newest = std::max(newest, number);
    }
    if (newest > 0) return newest + 1;
  }
  const std::optional<std::vector<std::string>> names = platform::FolderEntries("log-", status);
  if (!names) return std::nullopt;
  for (const std::string& name : *names) newest = std::max(newest, ArchiveNumber(name).value_or(0));
  return newest + 1;
}

// Moves the page, whose file number is |number|, aside to the next
// archive's name, never replacing one: marked first, then renamed. The
// archive's number; std::nullopt, with the stamp as it was and |status|
// telling why, where it could not be (on Windows, while another program
// holds the page open).
std::optional<uint64_t> MoveAside(platform::FolderLock& lock, uint64_t number,
                                  platform::Status* status) {
  const std::string stamp = lock.ReadNote();
  for (const bool listed : {false, true}) {
    const std::optional<uint64_t> archive = NextArchive(listed, status);
    if (!archive) break;
    // The mark is on disk before the rename, which flushes the folder.
    const platform::Status marked = lock.WriteNoteDurably(MarkText({*archive, number}));
    if (!marked) {
      Keep(status, marked);
      break;
    }
    const platform::CreateResult renamed =
        platform::RenameNew(lock, kPage, ArchiveName(*archive), status);
    if (renamed == platform::CreateResult::kCreated) return archive;
    // An archive of that number (an index behind the folder): the folder
    // is listed once.
    if (renamed == platform::CreateResult::kFailed) break;
  }
  lock.WriteNote(stamp);
  if (status->ok()) *status = platform::Status::Error("rename", kPage, "no free archive name");
  return std::nullopt;
}

// What the lock file's mark tells of a missing page: kArchive where the
// page of the mark is there under the archive's name (a rotation was cut
// short after its rename), kNone where there is no such mark or archive
// (the page was deleted), kUnknown where the archive cannot be looked at
// now (|status| tells why).
enum class Marked { kNone, kArchive, kUnknown };

Marked MarkedArchive(const platform::FolderLock& lock, uint64_t* archive,
                     platform::Status* status) {
  const std::optional<RotationMark> mark = ParseMark(lock.ReadNote());
  if (!mark) return Marked::kNone;
  const std::string name = ArchiveName(mark->archive);
  platform::Status opened;
  const std::unique_ptr<platform::File> page =
      Open(name.c_str(), platform::File::Mode::kRead, &opened);
  platform::FileState state;
  if (!page) {
    if (platform::LookUp(name) == platform::Entry::kMissing) return Marked::kNone;
    Keep(status, opened);
    return Marked::kUnknown;
  }
  if (!platform::ReadOpenedFileState(*page, &state)) {
    Keep(status, platform::Status::Error("read", name, "its file number cannot be read"));
    return Marked::kUnknown;
  }
  *archive = mark->archive;
  return state.number == mark->number ? Marked::kArchive : Marked::kNone;
}

// The most bytes of an archive read for its row: a page past the limit
// only by events written while its rotation was refused.
constexpr uint64_t kMostArchiveRead = 8 * kPageLimit;

// Gives archive |archive| its row in the index, read once from the archive,
// unless the index has it already. A failure is told to the operator: the
// archive stands, only its row is missing.
void AddIndexRow(const platform::FolderLock& lock, uint64_t archive) {
  platform::Status status;
  // In one read: the archive is large, and read only here.
  const std::unique_ptr<platform::File> file =
      Open(ArchiveName(archive).c_str(), platform::File::Mode::kRead, &status);
  const int64_t size = file ? file->Size(&status) : -1;
  const std::optional<std::string> page =
      size >= 0 ? ReadAtMost(*file, 0,
                             static_cast<size_t>(
                                 std::min<uint64_t>(static_cast<uint64_t>(size), kMostArchiveRead)),
                             &status)
                : std::nullopt;
  if (!page) {
    platform::Report(status);
    return;
  }
  // An index that cannot be read is left as it is: its rows stay.
  const std::optional<std::string> index = ReadIndex(&status);
  if (!index) {
    platform::Report(status);
    return;
  }
  const std::string added = IndexWithRow(*index, RowOfPage(archive, *page));
  if (added == *index) return;
  const platform::Status replaced =
      platform::ReplaceFile(lock, kLogIndex, added, platform::Access::kShared);
  if (!replaced) platform::Report(replaced);
}

// Whether the event may move a full page aside; or the archive that this
// hold's rotation has just moved it to.
struct Rotation {
  bool may_rotate = true;
  uint64_t moved_to = 0;
};

OwedLogResult AddToLog(platform::FolderLock& lock, const std::string& event,
                       const std::string& background, const Recorder& record,
                       platform::Status* status, Rotation rotation);

// Adds |event| and the end lines to the page, opened for writing in |page|
// (null if it cannot be): in place over its end lines, found by its stamp
// without reading the page, or else by reading it whole; through the copy
// only where the page holds more to take off than its end, or cannot be
// written in place. Every call to the file system counts: on a shared
// folder each crosses the network. |status| tells why the event is not
// written.
OwedLogResult AddEvent(platform::FolderLock& lock, std::unique_ptr<platform::File> page,
                       const std::string& event, const std::string& background,
                       const Recorder& record, platform::Status* status, bool may_rotate) {
  // A page with another name linked to it is written anew through the copy,
  // never in place, so that the other name keeps what it held.
  platform::FileState opened;
  if (page && platform::ReadOpenedFileState(*page, &opened) && opened.links > 1) {
    platform::ReportLine(std::string(kPage) + ": open: has other hard links: written anew");
    page.reset();
  }
  const std::optional<PageEnd> stamped = page ? StampedEnd(lock, *page) : std::nullopt;
  InPlaceWrite write;
  std::unique_ptr<platform::File> reader;
  // A page closed by its end lines with nothing else to take off, which a
  // rotation may move aside whole.
  bool closed = stamped.has_value();
  if (stamped) {
    write = OverEndLines(*stamped, event);
  } else {
    // A copy left by an event that was stopped half way is of no use, and
    // the copy is made afresh.
    platform::RemoveFile(kLogCopy);
    // A page that could not be started is missing here: the failure told
    // already, of its creation, stays the cause.
    platform::Status read;
    reader = Open(kPage, platform::File::Mode::kRead, &read);
    const std::optional<WholeLook> look = reader ? LookWhole(*reader, &read) : std::nullopt;
    if (!look) {
      Keep(status, read);
      return OwedLogResult::kUnreadable;
    }
    write = AfterWholeLook(*look, event);
    closed = page && look->whole == look->size && look->shape.tail < look->shape.size &&
             look->shape.CutKeepsLines();
    if ((!page || !look->shape.CutKeepsLines()) &&
        AddThroughCopy(lock, page, std::move(reader), look->whole, event, record, status)) {
      return Confirmed(lock, nullptr, record, status) ? OwedLogResult::kWritten
                                                      : OwedLogResult::kNotWritten;
    }
  }
  const uint64_t new_size = write.at + platform::TextFileSize(write.text, write.line_end);
  if (may_rotate && closed && new_size > kPageLimit) {
    platform::FileState state;
    // A closed page is open for writing: its file number is the archive's.
    if (platform::ReadOpenedFileState(*page, &state)) {
      // Windows renames nothing that is open.
      page.reset();
      reader.reset();
      platform::Status refused;
      const std::optional<uint64_t> moved = MoveAside(lock, state.number, &refused);
      // A rotation refused is tried again at the next event, and told once:
      // by the event that first finds the page full.
      if (!moved && write.old_size <= kPageLimit) platform::Report(refused);
      return AddToLog(lock, event, background, record, status, {false, moved.value_or(0)});
    }
  }
  if (!page || !WriteInPlace(lock, *page, write, record, status)) {
    return OwedLogResult::kNotWritten;
  }
  if (write.stamps) RenewStamp(lock, EndAfter(*page, write));
  return Confirmed(lock, page.get(), record, status) ? OwedLogResult::kWritten
                                                     : OwedLogResult::kNotWritten;
}

// Adds |event| to the page under |lock|, held, starting the page where
// none exists: one that is there but cannot be read gives kUnreadable,
// with every earlier event kept. One that cannot be written whole is not
// started at all. |status| tells why an event is not written.
OwedLogResult AddToLog(platform::FolderLock& lock, const std::string& event,
                       const std::string& background, const Recorder& record,
                       platform::Status* status, Rotation rotation) {
  platform::Status opened;
  std::unique_ptr<platform::File> page = Open(kPage, platform::File::Mode::kUpdate, &opened);
  const bool missing = !page && platform::LookUp(kPage) == platform::Entry::kMissing;
  // A page moved aside by a rotation (this event's, or one cut short) is
  // finished: its row joins the index, and the new page leaves a style
  // sheet that is there as it is.
  uint64_t archive = rotation.moved_to;
  const Marked marked = archive != 0 ? Marked::kArchive
                        : missing    ? MarkedArchive(lock, &archive, status)
                                     : Marked::kNone;
  // A page not known to be moved aside or deleted is not started now.
  if (marked == Marked::kUnknown) return OwedLogResult::kNotWritten;
  const bool rotated = marked == Marked::kArchive;
  if (rotated) AddIndexRow(lock, archive);
  platform::Status created;
  const bool started =
      missing && CreateLog(lock, background, &created,
                           rotated ? StyleSheet::kIfMissing : StyleSheet::kAppendRules) ==
                     platform::CreateResult::kCreated;
  Keep(status, created);
  // A creation refused because the lock file lost its name leaves no page,
  // which is no page that cannot be read: the event is not written now.
  if (platform::LockFileLost(created)) return OwedLogResult::kNotWritten;
  if (started) page = Open(kPage, platform::File::Mode::kUpdate, status);
  // A page that is there but cannot be written is the cause unless a later
  // step tells another.
  if (!page && !missing) Keep(status, opened);
  const OwedLogResult result =
      AddEvent(lock, std::move(page), event, background, record, status, rotation.may_rotate);
  if (started && result != OwedLogResult::kUnreadable) CreateBackground(lock, background);
  return result;
}

// An owed event's record, kept with its entry (see WriteOwedEvent):
// "NUMBER,OFFSET,KNOWN,HASH,REPLACED,REPLACED_SIZE", all decimal. KNOWN is
// how many bytes before OFFSET the hash is of (kRecordedBefore when written, fewer
// only at the page's start); REPLACED and REPLACED_SIZE are the page's
// number and size where NUMBER is the copy's, else 0.
struct EventRecord {
  uint64_t number = 0;
  uint64_t offset = 0;
  uint64_t known = 0;
  uint64_t hash = 0;
  uint64_t replaced = 0;
  uint64_t replaced_size = 0;
};

// The bytes before an event that tell its page from another: enough to hold
// the last events before it, so that another page matches them only by
// being a copy of this one; and no more than the stamp's tail holds before
// the end lines, so that an event written by its stamp reads nothing more.
constexpr uint64_t kRecordedBefore = 4000;
// The end lines, with either line end, take far fewer than the difference.
static_assert(kRecordedBefore + 64 <= kStampedTail);

std::string RecordText(const EventRecord& record) {
  std::string text;
  for (const uint64_t number : {record.number, record.offset, record.known, record.hash,
                                record.replaced, record.replaced_size}) {
    if (!text.empty()) text += ",";
    text += std::to_string(number);
  }
  return text;
}

std::optional<uint64_t> NumberOf(std::string_view text) {
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// std::nullopt for a text that is no record: it proves nothing, and the
// event is written as if none had been kept.
std::optional<EventRecord> ParseRecord(std::string_view text) {
  uint64_t numbers[6] = {};
  for (uint64_t& number : numbers) {
    const size_t comma = std::min(text.find(','), text.size());
    const std::optional<uint64_t> read = NumberOf(text.substr(0, comma));
    if (!read) return std::nullopt;
    number = *read;
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  const EventRecord record{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
  if (!text.empty() || record.known > record.offset) {
    return std::nullopt;
  }
  return record;
}

// The failure of a file whose number the record needs.
platform::Status Unnumbered() {
  return platform::Status::Error("read", kPage, "its file number cannot be read");
}

// The record of an event about to stand at |place|; the bytes before it
// that |place| does not give are read from its file.
std::optional<EventRecord> RecordOf(const EventPlace& place, platform::Status* status) {
  EventRecord record;
  record.offset = place.offset;
  record.known = std::min(place.offset, kRecordedBefore);
  std::string before(place.before.substr(place.before.size() -
                                         std::min<size_t>(place.before.size(), record.known)));
  if (before.size() < record.known) {
    const uint64_t from = place.offset - record.known;
    const std::optional<std::string> read =
        ReadAtMost(place.target, from, static_cast<size_t>(record.known - before.size()), status);
    if (!read || read->size() != record.known - before.size()) {
      if (read) Keep(status, platform::Status::Error("read", kPage, "cut short"));
      return std::nullopt;
    }
    before = *read + before;
  }
  record.hash = Fnv1aHash(before);
  platform::FileState state;
  if (!platform::ReadFileState(place.target, &state)) {
    Keep(status, Unnumbered());
    return std::nullopt;
  }
  record.number = state.number;
  if (place.replaced) {
    if (!platform::ReadFileState(*place.replaced, &state)) {
      Keep(status, Unnumbered());
      return std::nullopt;
    }
    record.replaced = state.number;
    record.replaced_size = state.size;
  }
  return record;
}

// What |record| tells of the event whose lines are |event| on |page|, open
// for reading; |status| tells why kUnreadable.
OwedOnPage RecordedOnFile(platform::File& page, const EventRecord& record, const std::string& event,
                          platform::Status* status) {
  const std::string crlf = platform::WithLineEnds(event, platform::LineEnd::kCrLf);
  const std::optional<std::string> bytes = ReadAtMost(
      page, record.offset - record.known, static_cast<size_t>(record.known) + crlf.size(), status);
  if (!bytes) return OwedOnPage::kUnreadable;
  platform::FileState state;
  if (!platform::ReadOpenedFileState(page, &state)) {
    Keep(status, Unnumbered());
    return OwedOnPage::kUnreadable;
  }
  const std::string_view before = std::string_view(*bytes).substr(
      0, std::min<size_t>(bytes->size(), static_cast<size_t>(record.known)));
  const std::string_view at = std::string_view(*bytes).substr(before.size());
  if (before.size() != record.known || Fnv1aHash(before) != record.hash) {
    // The page that the copy was to replace, as it was: the copy never
    // took its place.
    const bool replaced_stands = record.replaced != 0 && state.number == record.replaced &&
                                 state.size == record.replaced_size;
    return replaced_stands ? OwedOnPage::kNo : OwedOnPage::kMoved;
  }
  if (at.substr(0, event.size()) == event || at == crlf) return OwedOnPage::kYes;
  // Bytes that are the page whole before the event (a new page's head, and
  // its first events) may stand on another page started since as well:
  // there the file's number tells the page too.
  const bool whole = record.known == record.offset;
  return whole && state.number != record.number ? OwedOnPage::kMoved : OwedOnPage::kNo;
}

// The newest archives looked at for a record whose page was moved aside:
// an event stays owed for one hold, and each archive holds a day or more.
constexpr size_t kMostArchivesLooked = 8;

// What |record| tells of the event on the archive that its page became:
// the one the lock file's mark names, or one of the index's newest, whose
// file number is the record's page's (or the page's that its copy was to
// replace). kMoved where none is.
OwedOnPage RecordedOnArchive(const platform::FolderLock& lock, const EventRecord& record,
                             const std::string& event, platform::Status* status) {
  std::vector<uint64_t> archives;
  if (const std::optional<RotationMark> mark = ParseMark(lock.ReadNote())) {
    archives.push_back(mark->archive);
  }
  const std::vector<uint64_t> indexed = IndexedArchives(ReadIndex().value_or(""));
  archives.insert(
      archives.end(), indexed.begin(),
      indexed.begin() + static_cast<ptrdiff_t>(std::min(indexed.size(), kMostArchivesLooked)));
  for (const uint64_t archive : archives) {
    const std::unique_ptr<platform::File> page =
        Open(ArchiveName(archive).c_str(), platform::File::Mode::kRead);
    platform::FileState state;
    if (!page || !platform::ReadOpenedFileState(*page, &state)) continue;
    if (state.number != record.number && state.number != record.replaced) continue;
    return RecordedOnFile(*page, record, event, status);
  }
  return OwedOnPage::kMoved;
}

// What |record| tells of the event whose lines are |event|: on log.html, or
// else on the archive its page became; |status| tells why kUnreadable.
OwedOnPage RecordedOnPage(const platform::FolderLock& lock, const EventRecord& record,
                          const std::string& event, platform::Status* status) {
  platform::Status opened;
  const std::unique_ptr<platform::File> page = Open(kPage, platform::File::Mode::kRead, &opened);
  if (!page && platform::LookUp(kPage) != platform::Entry::kMissing) {
    Keep(status, opened);
    return OwedOnPage::kUnreadable;
  }
  const OwedOnPage on_page =
      page ? RecordedOnFile(*page, record, event, status) : OwedOnPage::kMoved;
  // A page moved aside by a rotation decides as an archive.
  return on_page == OwedOnPage::kMoved ? RecordedOnArchive(lock, record, event, status) : on_page;
}

// WriteLog's event, written under the folder lock, which is released
// before this returns; |status| tells why it is not written.
OwedLogResult AddUnderFolderLock(int32_t account, int32_t action, int32_t amount, char result,
                                 const std::string& background, platform::Status* status) {
  platform::FolderLock lock;
  // Without the lock (a folder that cannot be written, where the lock file
  // cannot be made) the page is not written, so that events of two
  // programs never mix: the event is dropped, as on a page that cannot be
  // written. A page that cannot be read still ends the program.
  if (!lock.held()) {
    *status = lock.status();
    return Open(kPage, platform::File::Mode::kRead) ? OwedLogResult::kNotWritten
                                                    : OwedLogResult::kUnreadable;
  }
  const std::string event = EventMarkup(platform::LocalDateTime(), account, action, amount, result);
  return AddToLog(lock, event, background, Recorder(), status, Rotation());
}

}  // namespace

void WriteLog(int32_t account, int32_t action, int32_t amount, char result,
              const std::string& background) {
  platform::Status status;
  // A lock file that lost its name under the folder lock: the event is
  // written under one taken anew.
  const OwedLogResult written = platform::TryWhileLockFileLost(
      [&](platform::Status* failure, bool*) {
        return AddUnderFolderLock(account, action, amount, result, background, failure);
      },
      &status);
  if (written == OwedLogResult::kWritten) return;
  platform::Report(status);
  if (written == OwedLogResult::kUnreadable) ExitUnreadable();
}

OwedOnPage OwedEventOnPage(const platform::FolderLock& lock, const OwedEvent& event,
                           platform::Status* status) {
  const std::optional<EventRecord> record = ParseRecord(event.record);
  if (!record) return OwedOnPage::kNo;
  const std::string lines =
      EventMarkup(event.when, event.account, event.action, event.amount, kLogApproved);
  return RecordedOnPage(lock, *record, lines, status);
}

OwedLogResult WriteOwedEvent(platform::FolderLock& lock, OwedEvent& event,
                             const std::string& background, const EventRecorder& keep,
                             platform::Status* status) {
  platform::Status failure;
  if (!status) status = &failure;
  if (!lock.held()) {
    *status = lock.status();
    return OwedLogResult::kNotWritten;
  }
  const std::string lines =
      EventMarkup(event.when, event.account, event.action, event.amount, kLogApproved);
  bool moved = false;
  switch (OwedEventOnPage(lock, event, status)) {
    case OwedOnPage::kYes: return OwedLogResult::kOnPage;
    case OwedOnPage::kUnreadable: return OwedLogResult::kUnreadable;
    case OwedOnPage::kMoved: moved = true; break;
    case OwedOnPage::kNo: break;
  }
  event.again = moved;
  const OwedLogResult result = AddToLog(
      lock, lines, background,
      [&event, &keep](const EventPlace& place) {
        platform::Status read;
        const std::optional<EventRecord> record = RecordOf(place, &read);
        if (!record) return read;
        event.record = RecordText(*record);
        return keep(event.record);
      },
      status, Rotation());
  return moved && result == OwedLogResult::kWritten ? OwedLogResult::kWrittenAgain : result;
}
