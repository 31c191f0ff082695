// Steam's binary VDF, the format of shortcuts.vdf: nested maps of typed values, read into a
// tree that keeps every entry's order and bytes, and written back in the same encoding, so a
// file read and written unchanged is the same file byte for byte. Values in, values out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// The type byte before each entry. Fixed-size values other than int32 are kept as raw bytes.
enum class vdfType : uint8_t {
  map = 0x00,
  string = 0x01,
  int32 = 0x02,
  float32 = 0x03,
  pointer = 0x04,
  color = 0x06,
  uint64 = 0x07,
  int64 = 0x0a,
};
inline constexpr uint8_t vdfEnd = 0x08;  // closes a map, and the file's top level

struct vdfEntry {
  vdfType type = vdfType::string;
  std::string key;
  std::string text;                // string; the raw little-endian bytes of the other fixed sizes
  uint32_t number = 0;             // int32
  std::vector<vdfEntry> children;  // map
};

// A shortcuts file is kilobytes; one past this is not read.
inline constexpr size_t kVdfLimit = 8u << 20;
// Maps nested deeper than this are refused rather than followed.
inline constexpr int kVdfDepth = 64;

// The top level's entries. An empty text is an empty file (no entries). Refused, with a
// sentence naming the offset: a text longer than kVdfLimit, an unknown type byte, a key or
// string without its NUL, a value cut short, a map left open, bytes after the final end.
Result<std::vector<vdfEntry>> decodeVdf(std::string_view bytes);
// The bytes of the entries in the binary encoding, the final end byte included.
std::string encodeVdf(const std::vector<vdfEntry>& top);

// The first entry whose key equals `key` without regard to ASCII case (Steam has written
// "appname" and "AppName"); null when none.
const vdfEntry* vdfFind(const std::vector<vdfEntry>& entries, std::string_view key);
vdfEntry* vdfFind(std::vector<vdfEntry>& entries, std::string_view key);
// Builders for the entries a shortcut holds.
vdfEntry vdfString(std::string key, std::string value);
vdfEntry vdfInt(std::string key, uint32_t value);
vdfEntry vdfMap(std::string key, std::vector<vdfEntry> children);
