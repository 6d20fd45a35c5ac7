#include "htmllog/activity_log.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "htmllog/html_writer.h"
#include "htmllog/log_event.h"
#include "htmllog/log_page.h"
#include "htmllog/page_scan.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_state.h"
#include "platform/file_stream.h"
#include "platform/operator_log.h"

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
// it cannot be read, with the read's failure in |status|).
PageShape ReadShape(platform::File& page, uint64_t size, platform::Status* status) {
  return ScanPageInParts(
      [&page, status](uint64_t offset, char* buffer, size_t count) {
        return page.ReadAt(offset, buffer, count, status);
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

// The FNV-1a hash of |bytes|.
uint64_t HashOf(std::string_view bytes) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

// The stamp of a page whose end is |end|: its number, size, times and the
// hash of its tail.
std::string StampOf(const PageEnd& end) {
  return "log " + std::to_string(end.state.number) + " " + std::to_string(end.state.size) + " " +
         std::to_string(end.state.modified) + " " + std::to_string(end.state.changed) + " " +
         std::to_string(HashOf(end.tail));
}

// Writes an owed event's record right before the write that makes the
// event visible: its first byte will stand at |offset| of |target|, the
// page, or the copy that is renamed over |replaced|. False if the record
// could not be written (the failure): the event is not written then. Empty
// for a plain event, which keeps no record and so costs no call more.
using Recorder = std::function<platform::Status(platform::File& target, uint64_t offset,
                                                platform::File* replaced)>;

platform::Status Record(const Recorder& record, platform::File& target, uint64_t offset,
                        platform::File* replaced = nullptr) {
  return record ? record(target, offset, replaced) : platform::Status();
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

// Makes |write| in one positioned write, after the event's record, if any.
// The page shrinks only if what gave way was longer than the text. A write
// that fails (a file-size limit, a full disk) is undone: the page is cut
// back and the undo written at |at|, within the page's old bytes. Its room
// is not checked first: that would cost two calls more on every event, and
// the write's own result tells as much. A record left by a write that
// failed points at bytes that are not its event, so the event stays owed;
// a write killed part way leaves a torn event, which the next event cuts
// away, since the page's times no longer match its stamp. True if the
// event was written; else |status| tells why.
bool WriteInPlace(platform::File& page, const InPlaceWrite& write, const Recorder& record,
                  platform::Status* status) {
  const uint64_t new_size = write.at + platform::TextFileSize(write.text, write.line_end);
  const platform::Status recorded = Record(record, page, write.event_at);
  if (!recorded) return Keep(status, recorded);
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
  const platform::Status recorded = Record(
      record, *copy, static_cast<uint64_t>(copy_size) - platform::TextFileSize(appended), &page);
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

// Adds |event| and the end lines to the page, opened for writing in |page|
// (null if it cannot be): in place over its end lines, found by its stamp
// without reading the page, or else by reading it whole; through the copy
// only where the page holds more to take off than its end, or cannot be
// written in place. Every call to the file system counts: on a shared
// folder each crosses the network. |status| tells why the event is not
// written.
OwedLogResult AddEvent(platform::FolderLock& lock, std::unique_ptr<platform::File> page,
                       const std::string& event, const Recorder& record, platform::Status* status) {
  const std::optional<PageEnd> stamped = page ? StampedEnd(lock, *page) : std::nullopt;
  InPlaceWrite write;
  if (stamped) {
    write = OverEndLines(*stamped, event);
  } else {
    // A copy left by an event that was stopped half way is of no use, and
    // the copy is made afresh.
    platform::RemoveFile(kLogCopy);
    // A page that could not be started is missing here: the failure told
    // already, of its creation, stays the cause.
    platform::Status read;
    std::unique_ptr<platform::File> reader = Open(kPage, platform::File::Mode::kRead, &read);
    const std::optional<WholeLook> look = reader ? LookWhole(*reader, &read) : std::nullopt;
    if (!look) {
      Keep(status, read);
      return OwedLogResult::kUnreadable;
    }
    write = AfterWholeLook(*look, event);
    if ((!page || !look->shape.CutKeepsLines()) &&
        AddThroughCopy(lock, page, std::move(reader), look->whole, event, record, status)) {
      return OwedLogResult::kWritten;
    }
  }
  if (!page || !WriteInPlace(*page, write, record, status)) return OwedLogResult::kNotWritten;
  if (write.stamps) RenewStamp(lock, EndAfter(*page, write));
  return OwedLogResult::kWritten;
}

// Adds |event| to the page under |lock|, held, starting the page where
// none exists: one that is there but cannot be read gives kUnreadable,
// with every earlier event kept. One that cannot be written whole is not
// started at all. |status| tells why an event is not written.
OwedLogResult AddToLog(platform::FolderLock& lock, const std::string& event,
                       const std::string& background, const Recorder& record,
                       platform::Status* status) {
  platform::Status opened;
  std::unique_ptr<platform::File> page = Open(kPage, platform::File::Mode::kUpdate, &opened);
  const bool missing = !page && platform::LookUp(kPage) == platform::Entry::kMissing;
  const bool started =
      missing && CreateLog(lock, background, status) == platform::CreateResult::kCreated;
  if (started) page = Open(kPage, platform::File::Mode::kUpdate, status);
  // A page that is there but cannot be written is the cause unless a later
  // step tells another.
  if (!page && !missing) Keep(status, opened);
  const OwedLogResult result = AddEvent(lock, std::move(page), event, record, status);
  if (started && result != OwedLogResult::kUnreadable) CreateBackground(lock, background);
  return result;
}

// The records of owed events in the lock file's room for records: a ring
// of kRecordSlots lines, the newest after the one with the highest
// sequence number. A killed change's event is looked for only when its
// account's lock is next held, after events of other accounts, so the
// ring keeps the last kRecordSlots records rather than the last one.
//
// The lock file rather than a file of its own: the folder lock's holder
// has it open already, so that a record costs one read and one write and
// no open on a shared folder, and it is never replaced nor removed.
//
// A slot: "owed SEQUENCE ID NUMBER OFFSET REPLACED HASH", padded with
// spaces and ended by "\n"; REPLACED is the page's number when NUMBER is
// the copy's, else 0; HASH that of the text before it, so that a slot
// torn by a killed writer is no record.
struct EventRecord {
  uint64_t sequence = 0;
  std::string id;
  uint64_t number = 0;
  uint64_t offset = 0;
  uint64_t replaced = 0;
};

constexpr size_t kRecordSize = 128;
constexpr size_t kRecordSlots = platform::FolderLock::kRecordsSize / kRecordSize;

// The slot's bytes of |record|; longer than a slot if its id is too long.
std::string RecordText(const EventRecord& record) {
  const std::string text = "owed " + std::to_string(record.sequence) + " " + record.id + " " +
                           std::to_string(record.number) + " " + std::to_string(record.offset) +
                           " " + std::to_string(record.replaced);
  std::string line = text + " " + std::to_string(HashOf(text));
  if (line.size() < kRecordSize - 1) line.resize(kRecordSize - 1, ' ');
  return line + "\n";
}

std::optional<uint64_t> NumberOf(std::string_view text) {
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// The record in |slot|, a slot's bytes; std::nullopt for an empty or torn
// one.
std::optional<EventRecord> ParseRecord(std::string_view slot) {
  std::vector<std::string_view> fields;
  std::string_view rest = slot.substr(0, slot.find_last_not_of(" \n") + 1);
  for (size_t space; (space = rest.find(' ')) != std::string_view::npos;) {
    fields.push_back(rest.substr(0, space));
    rest.remove_prefix(space + 1);
  }
  fields.push_back(rest);
  if (fields.size() != 7 || fields[0] != "owed") return std::nullopt;
  const std::optional<uint64_t> numbers[] = {NumberOf(fields[1]), NumberOf(fields[3]),
                                             NumberOf(fields[4]), NumberOf(fields[5])};
  for (const std::optional<uint64_t>& number : numbers) {
    if (!number) return std::nullopt;
  }
  const EventRecord record{*numbers[0], std::string(fields[2]), *numbers[1], *numbers[2],
                           *numbers[3]};
  // The hash, and the padding, as written.
  if (RecordText(record) != slot) return std::nullopt;
  return record;
}

class EventRecords {
 public:
  // Reads the records that |lock|, held, keeps; read() tells whether they
  // could be read. Records that cannot be read prove nothing either way, so
  // no event is decided by them.
  explicit EventRecords(platform::FolderLock& lock) : lock_(lock), slots_(kRecordSlots) {
    const std::string room = lock.ReadRecords(&read_);
    if (room.size() != platform::FolderLock::kRecordsSize) return;
    for (size_t slot = 0; slot < kRecordSlots; ++slot) {
      slots_[slot] = ParseRecord(std::string_view(room).substr(slot * kRecordSize, kRecordSize));
    }
  }

  const platform::Status& read() const { return read_; }

  // The record of the event |id|, if one is kept.
  std::optional<EventRecord> Find(const std::string& id) const {
    const std::optional<size_t> slot = SlotOf(id);
    return slot ? slots_[*slot] : std::nullopt;
  }

  // Writes the record of the event |id| (see Recorder): over its own
  // record if one is kept, else after the newest.
  platform::Status Write(const std::string& id, platform::File& target, uint64_t offset,
                         platform::File* replaced) {
    EventRecord record{NewestSequence() + 1, id, 0, offset, 0};
    platform::FileState state;
    if (!platform::ReadFileState(target, &state)) return Unnumbered();
    record.number = state.number;
    if (replaced) {
      if (!platform::ReadFileState(*replaced, &state)) return Unnumbered();
      record.replaced = state.number;
    }
    const std::string text = RecordText(record);
    const size_t slot = SlotOf(id).value_or(NextSlot());
    if (text.size() != kRecordSize) {
      return platform::Status::Error("write", platform::kLockFileName, "record too long");
    }
    platform::Status written = lock_.WriteRecords(slot * kRecordSize, text);
    if (written) slots_[slot] = record;
    return written;
  }

 private:
  // The failure of a file whose number the record needs.
  static platform::Status Unnumbered() {
    return platform::Status::Error("read", kPage, "its file number cannot be read");
  }

  std::optional<size_t> SlotOf(const std::string& id) const {
    for (size_t slot = 0; slot < kRecordSlots; ++slot) {
      if (slots_[slot] && slots_[slot]->id == id) return slot;
    }
    return std::nullopt;
  }

  uint64_t NewestSequence() const {
    uint64_t newest = 0;
    for (const std::optional<EventRecord>& record : slots_) {
      if (record) newest = std::max(newest, record->sequence);
    }
    return newest;
  }

  // The slot after the newest record's: the oldest one, or an empty one.
  size_t NextSlot() const {
    const uint64_t newest = NewestSequence();
    for (size_t slot = 0; slot < kRecordSlots; ++slot) {
      if (slots_[slot] && slots_[slot]->sequence == newest) return (slot + 1) % kRecordSlots;
    }
    return 0;
  }

  platform::FolderLock& lock_;
  std::vector<std::optional<EventRecord>> slots_;
  platform::Status read_;
};

enum class OnPage { kYes, kNo, kUnreadable };

// Whether the page's bytes from |offset| on are exactly |event|'s lines,
// with either line end; |status| tells why kUnreadable.
OnPage HoldsAt(platform::File& page, uint64_t offset, const std::string& event,
               platform::Status* status) {
  const std::string crlf = platform::WithLineEnds(event, platform::LineEnd::kCrLf);
  const std::optional<std::string> bytes = ReadAtMost(page, offset, crlf.size(), status);
  if (!bytes) return OnPage::kUnreadable;
  return bytes->compare(0, event.size(), event) == 0 || *bytes == crlf ? OnPage::kYes : OnPage::kNo;
}

// Whether the event whose lines are |event| and whose record is |record|
// is on a page already; |status| tells why kUnreadable.
OnPage RecordedOnPage(const EventRecord& record, const std::string& event,
                      platform::Status* status) {
  platform::Status opened;
  const std::unique_ptr<platform::File> page = Open(kPage, platform::File::Mode::kRead, &opened);
  if (!page) {
    // Moved aside, and no page started since.
    if (platform::LookUp(kPage) == platform::Entry::kMissing) return OnPage::kYes;
    Keep(status, opened);
    return OnPage::kUnreadable;
  }
  platform::FileState state;
  if (!platform::ReadFileState(*page, &state)) {
    Keep(status, platform::Status::Error("read", kPage, "its file number cannot be read"));
    return OnPage::kUnreadable;
  }
  if (state.number == record.number) return HoldsAt(*page, record.offset, event, status);
  // The page that the copy was to replace is still there: the copy never
  // took its place. Any other page: the event's page was moved aside.
  return record.replaced != 0 && state.number == record.replaced ? OnPage::kNo : OnPage::kYes;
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
  return AddToLog(lock, event, background, Recorder(), status);
}

}  // namespace

void WriteLog(int32_t account, int32_t action, int32_t amount, char result,
              const std::string& background) {
  platform::Status status;
  const OwedLogResult written =
      AddUnderFolderLock(account, action, amount, result, background, &status);
  if (written == OwedLogResult::kWritten) return;
  platform::Report(status);
  if (written == OwedLogResult::kUnreadable) ExitUnreadable();
}

OwedLogResult WriteOwedEvent(platform::FolderLock& lock, const OwedEvent& event,
                             const std::string& background, platform::Status* status) {
  platform::Status failure;
  if (!status) status = &failure;
  if (!lock.held()) {
    *status = lock.status();
    return OwedLogResult::kNotWritten;
  }
  const std::string lines =
      EventMarkup(event.when, event.account, event.action, event.amount, kLogApproved);
  EventRecords records(lock);
  if (!records.read()) {
    *status = records.read();
    return OwedLogResult::kNotWritten;
  }
  if (const std::optional<EventRecord> record = records.Find(event.id)) {
    const OnPage on_page = RecordedOnPage(*record, lines, status);
    if (on_page == OnPage::kYes) return OwedLogResult::kWritten;
    if (on_page == OnPage::kUnreadable) return OwedLogResult::kUnreadable;
  }
  return AddToLog(
      lock, lines, background,
      [&records, &event](platform::File& target, uint64_t offset, platform::File* replaced) {
        return records.Write(event.id, target, offset, replaced);
      },
      status);
}

OwedOnPage OwedEventOnPage(platform::FolderLock& lock, const OwedEvent& event,
                           platform::Status* status) {
  platform::Status failure;
  if (!status) status = &failure;
  if (!lock.held()) {
    *status = lock.status();
    return OwedOnPage::kUnreadable;
  }
  const EventRecords records(lock);
  if (!records.read()) {
    *status = records.read();
    return OwedOnPage::kUnreadable;
  }
  const std::optional<EventRecord> record = records.Find(event.id);
  if (!record) return OwedOnPage::kNo;
  const std::string lines =
      EventMarkup(event.when, event.account, event.action, event.amount, kLogApproved);
  switch (RecordedOnPage(*record, lines, status)) {
    case OnPage::kYes: return OwedOnPage::kYes;
    case OnPage::kNo: return OwedOnPage::kNo;
    case OnPage::kUnreadable: break;
  }
  return OwedOnPage::kUnreadable;
}
