// The lines a customer types for the advertisement, made fit to be sent to
// the screen of every later customer by the banner.
#ifndef ZELB_TELLER_AD_TEXT_H_
#define ZELB_TELLER_AD_TEXT_H_

#include <string>

// How the console that shows the banner takes the bytes of a line.
enum class ConsoleText {
  // As UTF-8 (POSIX terminals): U+0080 to U+009F are controls as well, and
  // many terminals act on a byte 0x80 to 0x9F that is no part of a
  // well-formed sequence as such a control.
  kUtf8,
  // As one letter a byte (a Windows console's code page): every byte from
  // 0x80 up is a letter.
  kCodePage,
};

#ifdef _WIN32
constexpr ConsoleText kConsoleText = ConsoleText::kCodePage;
#else
constexpr ConsoleText kConsoleText = ConsoleText::kUtf8;
#endif

// |line| without the controls that would drive a terminal taking it as
// |text| says: the C0 control bytes (ESC among them) but TAB, DEL and, for
// UTF-8, the C1 controls and the bytes 0x80 to 0x9F of no well-formed
// sequence. Everything else stays as typed, ill-formed or not.
std::string WithoutControls(const std::string& line, ConsoleText text);

#endif  // ZELB_TELLER_AD_TEXT_H_
