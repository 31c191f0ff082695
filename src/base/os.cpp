// The running system's names, fixed when the program is compiled.
#include "base/os.h"

#include <ctime>

// Preprocessor branches pick the system and processor names at compile time, so each name call
// returns a constant. Local and UTC times share one path: the moment is broken down into calendar
// fields and then formatted by timeText, which also serves callers that already hold a broken-down
// time.
std::string osName() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#elif defined(__FreeBSD__)
  return "freebsd";
#elif defined(__OpenBSD__)
  return "openbsd";
#elif defined(__NetBSD__)
  return "netbsd";
#else
  return "unknown";
#endif
}

std::string archName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

static std::string brokenDownText(std::time_t t, bool utc, const char* strftimeFormat) {
  std::tm bt{};
#if defined(_WIN32)
  if ((utc ? gmtime_s(&bt, &t) : localtime_s(&bt, &t)) != 0) return "";
#else
  if (!(utc ? gmtime_r(&t, &bt) : localtime_r(&t, &bt))) return "";
#endif
  return timeText(bt, strftimeFormat);
}

std::string localTimeText(std::time_t t, const char* strftimeFormat) {
  return brokenDownText(t, false, strftimeFormat);
}
std::string utcTimeText(std::time_t t, const char* strftimeFormat) { return brokenDownText(t, true, strftimeFormat); }

std::string timeText(const std::tm& lt, const char* strftimeFormat) {
  char buf[64];
  // strftime returns 0 when the text and its NUL do not fit in 64 bytes, so a longer result comes
  // back empty, not cut.
  size_t n = std::strftime(buf, sizeof buf, strftimeFormat, &lt);
  return std::string(buf, n);
}
