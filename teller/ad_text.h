// The lines a customer types for the advertisement, made fit to be sent to
// the screen of every later customer by the banner.
#ifndef ZELB_TELLER_AD_TEXT_H_
#define ZELB_TELLER_AD_TEXT_H_

#include <cstddef>
#include <string>

#include "platform/console.h"

// |line| without the controls that would drive a terminal taking it as
// |text| says: the C0 control bytes (ESC among them) but TAB, DEL and, for
// UTF-8, the C1 controls and the bytes 0x80 to 0x9F of no well-formed
// sequence. Everything else stays as typed, ill-formed or not.
std::string WithoutControls(const std::string& line, platform::ConsoleText text);

// The first |count| characters of |line| as the console takes it as |text|
// (for UTF-8 a byte of no well-formed sequence is one), or |line| whole if
// it holds no more.
std::string FirstCharacters(const std::string& line, size_t count, platform::ConsoleText text);

#endif  // ZELB_TELLER_AD_TEXT_H_
