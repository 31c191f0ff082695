// The path-length check: the names the archive's central directory holds, placed as unzip
// will place them, measured in UTF-16 units. Nothing is written.
#include "pipeline/longpath.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include "base/fs.h"
#include "base/text.h"
#include "pipeline/unpack.h"

size_t windowsLength(std::string_view p) {
  size_t n = 0;
  for (size_t i = 0; i < p.size();) n += nextRune(p, i) > 0xffff ? 2 : 1;
  return n;
}

std::optional<longest> pastLimit(const archiveIndex& idx, const std::string& root) {
  std::optional<longest> worst;
  auto weigh = [&](const std::string& p, size_t limit) {
    size_t n = windowsLength(p);
    if (n > limit && (!worst || n - limit > worst->length - worst->limit)) worst = longest{p, n, limit};
  };
  for (size_t i = 0; i < idx.size(); i++) {
    placed e = place(idx, i, root);
    if (e.k == placed::folder)
      weigh(e.p, kFolderLimit);
    else if (e.k == placed::file) {
      weigh(e.p, kFileLimit);
      weigh(dirName(e.p), kFolderLimit);  // made on the way to the file
    }
  }
  return worst;
}

sentence tooLongSentence(const longest& l) {
  return say(
      "The build would make paths of %zu characters, and Windows takes at most %zu while its long paths are "
      "off. Choose a shorter build folder, such as C:\\corvane.",
      l.length, l.limit);
}

bool longPathsOn() {
#if defined(_WIN32)
  DWORD v = 0, size = sizeof v;
  return RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\FileSystem", L"LongPathsEnabled",
                      RRF_RT_REG_DWORD, nullptr, &v, &size) == ERROR_SUCCESS &&
         v != 0;
#else
  return false;
#endif
}
