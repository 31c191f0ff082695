// The fonts tried, in order, for a character the regular, bold or monospaced face lacks: the
// embedded DejaVu Sans Mono (box drawing, blocks, arrows, symbols) and Noto Sans Symbols 2
// (Braille, more symbols) first (App::fallbackSrcs), then the
// system's own emoji, symbol and CJK fonts (fontconfig's choice on Linux; Segoe UI Emoji and
// Symbol, Microsoft YaHei, Yu Gothic and Malgun Gothic on Windows). The system's are looked
// for once, on a thread of their own, so the frame never waits on the disk for them.
#pragma once
#include <string>
#include <vector>

struct fontFile {
  std::string path;
  int index = 0;  // the face in a collection (.ttc)
  bool operator==(const fontFile&) const = default;
};

// The system's fallback fonts that exist, in the order they are tried; empty until the search
// that the first call starts has ended.
const std::vector<fontFile>& systemFallbacks();
// The same search, on the calling thread (for tests and the search's own thread).
std::vector<fontFile> findSystemFallbacks();
