// Prints the arguments it was started with, as CommandLineToArgvW and the C run-time read
// its command line: one "shell <hex>" or "crt <hex>" line per argument, the UTF-8 bytes in
// hex so that blanks, quotes and line breaks stay visible.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#include <cstdio>
#include <string>

static std::string hex(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += digits[c >> 4], out += digits[c & 15];
  return out;
}

int wmain(int argc, wchar_t** argv) {
  int n = 0;
  wchar_t** shell = CommandLineToArgvW(GetCommandLineW(), &n);
  std::string out;
  for (int i = 0; shell && i < n; i++) out += "shell " + hex(shell[i]) + "\n";
  for (int i = 0; i < argc; i++) out += "crt " + hex(argv[i]) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
