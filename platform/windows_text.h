// Texts for the Windows API. The bank's names are narrow texts in the
// system's ANSI code page, as the C runtime's file functions take them; the
// wide API functions get them converted.
#ifndef ZELB_PLATFORM_WINDOWS_TEXT_H_
#define ZELB_PLATFORM_WINDOWS_TEXT_H_

#include <windows.h>

#include <string>

namespace platform {

inline std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, &wide[0], length);
  return wide;
}

}  // namespace platform

#endif  // ZELB_PLATFORM_WINDOWS_TEXT_H_
