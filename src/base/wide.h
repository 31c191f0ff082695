// UTF-8 and UTF-16 at the Windows calls, and the system's text and error for a code. Windows
// only; everything else in the program is UTF-8 text.
#pragma once
#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.h"

inline std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

inline std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The system's text for an error code, without the trailing line break.
inline std::string systemText(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
  if (w.empty()) {
    char num[32];
    snprintf(num, sizeof num, "error %lu", static_cast<unsigned long>(code));
    return num;
  }
  return narrow(w);
}

// The error of a failed Windows call: `prefix` (as "x.lnk: ") then the system's text for code.
inline Error winError(DWORD code, std::string_view prefix = {}) {
  return Error(std::string(prefix) + systemText(code), std::error_code(static_cast<int>(code), std::system_category()));
}
#endif
