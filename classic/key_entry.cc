#include "classic/key_entry.h"

#include <iostream>

#include "platform/console.h"
#include "platform/input.h"

namespace classic {
namespace {

void ReadEveryKey(std::string& text) {
  for (int Buffer = console::ReadKey(); Buffer != platform::kEnter;
       Buffer = console::ReadKey()) {
    text += static_cast<char>(Buffer);
    std::cout << "*" << std::flush;
  }
}

void ReadDigits(std::string& text) {
  for (int Buffer = console::ReadKey(); Buffer != platform::kEnter;
       Buffer = console::ReadKey()) {
    if (Buffer == platform::kBackspace) {
      if (text.empty()) continue;
      text.pop_back();
      std::cout << "\b \b" << std::flush;
    } else if (Buffer >= '0' && Buffer <= '9') {
      text += static_cast<char>(Buffer);
      std::cout << "*" << std::flush;
    }
  }
}

}  // namespace

void ReadEntry(std::string& text, KeyEntry kind) {
  if (kind == KeyEntry::kEveryKey) {
    ReadEveryKey(text);
  } else {
    ReadDigits(text);
  }
}

}  // namespace classic
