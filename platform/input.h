// The one input stream of a console program, read in two ways.
//
// Line reads (words, numbers, answer characters, whole lines) behave like
// std::cin on a line-buffered console: they take whole lines from the
// stream, and what follows a value on its line stays for the next line read.
// Key reads behave like a console's single-key read: they take the bytes
// after the last whole line taken, so they never see what a line read left.
//
// Enter is CR, LF, or CR directly followed by LF (the LF is merged only when
// the stream is not a terminal); every key read reports it as kEnter. BS and
// DEL are both reported as kBackspace. Every other byte is a key as it is,
// but on a terminal an escape sequence (ESC followed at once by the rest of
// a CSI or SS3 sequence, as an arrow or a function key sends) is one key,
// reported as kEscape.
//
// On a terminal held in key mode, line reads edit and echo what they take,
// as a terminal's line mode would: see TerminalEditing.
#ifndef ZELB_PLATFORM_INPUT_H_
#define ZELB_PLATFORM_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace platform {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kEscape = 27;

// Where the bytes of the stream come from.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Reads up to |size| bytes into |buffer| and returns how many were read;
  // 0 means the end of input. |for_key| is true when a key read asks, so a
  // terminal can deliver the next key without waiting for a whole line.
  virtual size_t Read(char* buffer, size_t size, bool for_key) = 0;
  // Whether a read would deliver something (a byte or the end of input)
  // within |milliseconds|. Asked only on a terminal, after an ESC: the rest
  // of an escape sequence comes at once, a key typed after ESC does not.
  virtual bool ArrivesWithin(int /*milliseconds*/) { return false; }
  // Whether the bytes come from a Windows console, which pauses through
  // its command interpreter.
  virtual bool IsConsole() const { return false; }
};

// How a terminal held in key mode has its line reads edited. A line read
// takes keys up to Enter, tried in this order:
// - Enter ends the line and echoes "\n";
// - Backspace erases the last character (a byte that is not a UTF-8
//   continuation byte, with the continuation bytes after it);
// - |end_of_input| on an empty line is the end of input, elsewhere nothing;
// - |kill| erases the whole line;
// - |word_erase| erases the last word: the characters before it that are
//   not letters, digits or "_", then its letters, digits, "_" and non-ASCII
//   characters;
// - a printable byte (a space or above, but DEL) is added and echoed;
// - every other byte, tab included, and every escape sequence is dropped.
// Each character erased is erased on the screen with "\b \b". A key of the
// three that the terminal does not have is -1.
struct TerminalEditing {
  int kill = -1;
  int word_erase = -1;
  int end_of_input = -1;
  std::ostream* echo = nullptr;  // where the echo goes; flushed before each wait
};

class Input {
 public:
  // A pipe, a file, or a console that edits its own lines.
  explicit Input(std::unique_ptr<InputSource> source);
  // An interactive terminal held in key mode.
  Input(std::unique_ptr<InputSource> source, const TerminalEditing& terminal);

  enum class Result { kOk, kUnreadable, kEnd };

  // The most bytes a line read keeps of a line: the rest of a longer one,
  // up to its line end, is taken and dropped (on a terminal, not echoed),
  // so that no line holds more memory than this, however long it is.
  static constexpr size_t kMaxLine = 4096;

  // Skips white space, then reads one white-space-delimited word.
  Result ReadWord(std::string* word);
  // Skips white space, then reads an optional sign and decimal digits into a
  // signed 32-bit value. A reply that is not such a number, or does not fit,
  // is kUnreadable: the rest of its line is discarded.
  Result ReadNumber(int32_t* value);
  // Skips white space, then takes one character.
  Result ReadChar(char* c);
  // Takes the rest of the current line (a new line if nothing is left of
  // it), without its line end.
  Result ReadLine(std::string* line);
  // Takes one key: kEnter, kBackspace, kEscape for an escape sequence, or
  // the byte value 0 to 255.
  Result ReadKey(int* key);

  // Whether the stream is read from a Windows console.
  bool FromConsole() const { return source_->IsConsole(); }
  // Whether someone types it: a terminal held in key mode, or a Windows
  // console; not a pipe, a file or a test's script.
  bool AtKeyboard() const { return terminal_.has_value() || FromConsole(); }

 private:
  bool Fill(bool for_key);
  bool TakeByte(char* c, bool for_key);
  bool TakeKeyByte(unsigned char* byte, bool for_key);
  bool Arrives(size_t ahead, bool for_key);
  size_t SequenceRest(bool for_key);
  bool TakeLine();
  bool EditLine();
  bool EraseCharacter();
  void EraseWord();
  void Echo(const std::string& text);
  bool SkipWhiteSpace();

  std::unique_ptr<InputSource> source_;
  std::optional<TerminalEditing> terminal_;
  std::string pending_;  // bytes read from the source, not yet taken
  size_t pending_pos_ = 0;
  std::string line_;  // the current line, as taken by line reads
  size_t line_pos_ = 0;
  bool drop_next_lf_ = false;  // the last byte taken was a CR
};

}  // namespace platform

#endif  // ZELB_PLATFORM_INPUT_H_
