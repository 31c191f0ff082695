// Finding the system's fallback fonts. On Linux fontconfig names, for a few characters that
// stand for each kind (emoji, symbols, Chinese, Japanese, Korean), the first installed font
// that has each; on Windows the fonts folder holds the system's own by fixed names.
#include "ui/fallback.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>

#include "base/wide.h"
#else
#include <fontconfig/fontconfig.h>
#endif

#include "base/fs.h"
#include "base/thread.h"

#if defined(_WIN32)
std::vector<fontFile> findSystemFallbacks() {
  wchar_t dir[MAX_PATH];
  UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::string fonts = joinPath(narrow(dir), "Fonts");
  std::vector<fontFile> out;
  for (const char* name : {"seguiemj.ttf", "seguisym.ttf", "msyh.ttc", "YuGothM.ttc", "malgun.ttf"}) {
    std::string p = joinPath(fonts, name);
    if (fileExists(p)) out.push_back({p, 0});
  }
  return out;
}
#else
std::vector<fontFile> findSystemFallbacks() {
  // One character for each kind of text that tools and paths bring; the language steers
  // fontconfig to the right CJK face where several are installed.
  struct want {
    char32_t c;
    const char* lang;
  } wants[] = {{0x2705, nullptr}, {0x1F680, nullptr}, {0x26A1, nullptr}, {0x2714, nullptr},
               {0x6F22, "zh-cn"}, {0x304B, "ja"},     {0xD55C, "ko"}};
  std::vector<fontFile> out;
  FcConfig* cfg = FcInitLoadConfigAndFonts();
  if (!cfg) return out;
  for (const want& w : wants) {
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, w.c);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    if (w.lang) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(w.lang));
    FcConfigSubstitute(cfg, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcFontSet* set = FcFontSort(cfg, pat, FcFalse, nullptr, &res);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcCharSet* has = nullptr;
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, w.c))
        continue;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      fontFile f{reinterpret_cast<const char*>(file), index};
      if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
      break;
    }
    if (set) FcFontSetDestroy(set);
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
  }
  FcConfigDestroy(cfg);
  return out;
}
#endif

const std::vector<fontFile>& systemFallbacks() {
  static const std::vector<fontFile> none;
  static std::vector<fontFile> found;
  static std::atomic<bool> ready{false};
  static std::once_flag started;
  std::call_once(started, [] {
    // No thread to spare: no fallbacks, as on a system without them.
    (void)startDetached([] {
      found = findSystemFallbacks();
      ready.store(true, std::memory_order_release);
    });
  });
  return ready.load(std::memory_order_acquire) ? found : none;
}
