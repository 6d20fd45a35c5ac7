/*
 * Turns entries into the lines of an account's owed file and back, and tells which ad an ad file
 * holds. FormatOne writes words parted by single spaces, and ParseOwedChange reads them in the
 * same order, so a change to one needs the same change to the other. ParseOwedChanges splits the
 * text into lines and gives up the whole list if one of them does not parse. The functions work on
 * strings alone: reading and writing the file is left to the caller.
 */
#include "account/owed_event.h"

#include <charconv>
#include <sstream>

#include "account/deposit_record.h"
#include "text/hash.h"

namespace account {
namespace {

const char kOpenState[] = "open";
const char kMadeState[] = "made";
const char kUndoState[] = "undo";
// Indexed by the value of OwedChange::Proof, so the order must follow the enum. ParseOwedChange
// compares with literals of its own, which must stay the same words.
const char* const kProofs[] = {"opening", "numbers", "ad", "deposit"};
const char kHexDigits[] = "0123456789abcdef";
// The word before an event's record, and the longest record taken.
const char kRecordWord[] = "record";
constexpr size_t kLongestRecord = 160;

// Spaces and line ends in an ad would break the line into wrong words; in hexadecimal it is one
// word, such as "6161" for "aa".
std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    // Without the unsigned type a byte such as 0xC3 could be negative, and the shift would give an
    // index before the table.
    const auto byte = static_cast<unsigned char>(c);
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0xF];
  }
  return hex;
}

std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    // Checking the end refuses a pair such as "6g", of which std::from_chars would read just the 6
    // and report no error.
    if (error != std::errc() || end != hex.data() + i + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// The order Balance, AccNum, Pass is the one ReadNumbers expects. Each number brings its own
// leading space, so two sets can be joined directly.
std::string NumbersWords(const AccountNumbers& stored) {
  std::string words;
  for (const int32_t number : {stored.Balance, stored.AccNum, stored.Pass}) {
    words.append(" ").append(std::to_string(number));
  }
  return words;
}

const char* StateWord(OwedChange::State state) {
  switch (state) {
    case OwedChange::State::kOpen: return kOpenState;
    case OwedChange::State::kMade: return kMadeState;
    case OwedChange::State::kUndo: return kUndoState;
  }
  // A value outside the enum is written as "open", the state that does not claim the change was
  // made.
  return kOpenState;
}

std::optional<OwedChange::State> StateOf(const std::string& word) {
  if (word == kOpenState) return OwedChange::State::kOpen;
  if (word == kMadeState) return OwedChange::State::kMade;
  if (word == kUndoState) return OwedChange::State::kUndo;
  return std::nullopt;
}

// A digest as AdDigest makes one.
bool IsAdDigest(const std::string& word) {
  return word == kNoAd ||
         (word.size() == 16 && word.find_first_not_of(kHexDigits) == std::string::npos);
}

// An opening without a record gives, for example, "open 00ff00ff00ff00ff 42 2 300 01/02/27
// 03:04:05 opening". What follows the proof's word depends on the proof, and a proof's unused
// fields are not written.
std::string FormatOne(const OwedChange& change) {
  std::string line = std::string(StateWord(change.state)) + " " + change.id + " " +
                     std::to_string(change.account) + " " + std::to_string(change.action) + " " +
                     std::to_string(change.amount) + " " + change.date + " " + change.time + " " +
                     kProofs[static_cast<int>(change.proof)];
  switch (change.proof) {
    case OwedChange::Proof::kOpening: break;
    case OwedChange::Proof::kNumbers:
      line += NumbersWords(change.before) + NumbersWords(change.after);
      break;
    case OwedChange::Proof::kAd:
      line += NumbersWords(change.before) + NumbersWords(change.after) + " " + Hex(change.ad);
      if (!change.replaced.empty()) line += " " + change.replaced;
      break;
    case OwedChange::Proof::kDeposit: line += " " + change.deposit; break;
  }
  if (!change.event_record.empty())
    line += std::string(" ") + kRecordWord + " " + change.event_record;
  return line + "\n";
}

bool ReadNumbers(std::istringstream& words, AccountNumbers* stored) {
  return static_cast<bool>(words >> stored->Balance >> stored->AccNum >> stored->Pass);
}

// A word of no more than |longest| characters, none of them a space.
bool ReadWord(std::istringstream& words, size_t longest, std::string* word) {
  // Extraction skips leading white space and fails at the end of the line, so a word that was read
  // is never empty.
  return words >> *word && word->size() <= longest;
}

}  // namespace

// Checks form only: an id of "x" or a date of "d" reads here, and OwedEntryFault holds the
// stricter rules. A number too large for its field fails the stream and with it the line.
std::optional<OwedChange> ParseOwedChange(std::string_view line) {
  std::istringstream words{std::string(line)};
  OwedChange change;
  std::string state;
  std::string proof;
  if (!(words >> state) || !StateOf(state) || !ReadWord(words, 32, &change.id) ||
      !(words >> change.account >> change.action >> change.amount) ||
      !ReadWord(words, 8, &change.date) || !ReadWord(words, 8, &change.time) || !(words >> proof)) {
    return std::nullopt;
  }
  change.state = *StateOf(state);
  std::string hex;
  if (proof == "opening") {
    change.proof = OwedChange::Proof::kOpening;
  } else if (proof == "numbers" && ReadNumbers(words, &change.before) &&
             ReadNumbers(words, &change.after)) {
    change.proof = OwedChange::Proof::kNumbers;
  } else if (proof == "ad" && ReadNumbers(words, &change.before) &&
             ReadNumbers(words, &change.after) && words >> hex) {
    const std::optional<std::string> ad = FromHex(hex);
    if (!ad) return std::nullopt;
    change.proof = OwedChange::Proof::kAd;
    change.ad = *ad;
    // Entries written before the digest was kept end at the ad's text.
    if (words >> change.replaced && !IsAdDigest(change.replaced)) return std::nullopt;
  } else if (proof == "deposit" && words >> change.deposit && ParseDepositName(change.deposit)) {
    change.proof = OwedChange::Proof::kDeposit;
  } else {
    // Also reached when the proof's word is known but its data is missing or malformed, since the
    // conditions above join both.
    return std::nullopt;
  }
  std::string rest;
  // Nothing left on the line means an entry whose event has no record yet.
  if (!(words >> rest)) return change;
  // The last extraction must fail: "record 1 2" has a word too many and is refused.
  if (rest != kRecordWord || !ReadWord(words, kLongestRecord, &change.event_record) ||
      change.event_record.find_first_not_of("0123456789,") != std::string::npos || words >> rest) {
    return std::nullopt;
  }
  return change;
}

std::string OwedFileName(const std::string& acc) { return acc + ".owed"; }

std::string FormatOwedChanges(const std::vector<OwedChange>& changes) {
  std::string text;
  for (const OwedChange& change : changes) text += FormatOne(change);
  return text;
}

std::optional<std::vector<OwedChange>> ParseOwedChanges(std::string_view text) {
  std::vector<OwedChange> changes;
  // Each entry ends in a line end, so a text without one at its end was cut short. This also means
  // that the find below cannot miss.
  if (!text.empty() && text.back() != '\n') return std::nullopt;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::optional<OwedChange> change = ParseOwedChange(line);
    // An empty line ends here too, as it has no state word. The caller gets no partial list that
    // could pass for the whole one.
    if (!change) return std::nullopt;
    changes.push_back(std::move(*change));
    start = end + 1;
  }
  return changes;
}

// "none" is shorter than the 16 digits IsAdDigest asks for, so it cannot be mistaken for a digest.
// An ad file that is there but empty still gets a digest.
std::string AdDigest(const std::optional<std::string>& ad) { return ad ? Fnv1aDigest(*ad) : kNoAd; }

AdHeld WhichAd(const OwedChange& change, const std::optional<std::string>& ad) {
  // The entry's own text comes first: if the replaced ad had the same text, both tests would
  // match, and the ad counts as the entry's.
  if (ad && *ad == change.ad) return AdHeld::kEntrys;
  if (!change.replaced.empty() && AdDigest(ad) == change.replaced) return AdHeld::kReplaced;
  return AdHeld::kLater;
}

}  // namespace account
