// The running system's names, fixed when the program is compiled.
#include "base/os.h"

#include <ctime>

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

std::string localTimeText(std::time_t t, const char* strftimeFormat) {
  std::tm lt{};
#if defined(_WIN32)
  if (localtime_s(&lt, &t) != 0) return "";
#else
  if (!localtime_r(&t, &lt)) return "";
#endif
  return timeText(lt, strftimeFormat);
}

std::string utcTimeText(std::time_t t, const char* strftimeFormat) {
  std::tm ut{};
#if defined(_WIN32)
  if (gmtime_s(&ut, &t) != 0) return "";
#else
  if (!gmtime_r(&t, &ut)) return "";
#endif
  return timeText(ut, strftimeFormat);
}

std::string timeText(const std::tm& lt, const char* strftimeFormat) {
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, strftimeFormat, &lt);
  return std::string(buf, n);
}
