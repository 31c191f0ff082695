// An archive's central directory read once, through a bounded window, into a compact table:
// per entry its offsets, sizes, checksum, method and attributes, the names in one shared text.
// libzip's own directory costs some 370 bytes an entry and stays as long as its handle; this
// one costs about 100, so the unpack's memory is its budget in flight, not the archive's size.
// An entry's raw bytes are read through its local header, checked against the directory.
// Internal to src/pipeline.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file.h"

struct indexEntry {
  uint64_t offset = 0;  // of its local header
  uint64_t compSize = 0, size = 0;
  uint32_t crc = 0;
  uint32_t nameAt = 0;  // in the names: the name libzip would give, then the stored one when they differ
  uint32_t attr = 0;    // external attributes
  uint16_t nameLen = 0, rawLen = 0, method = 0, flags = 0;
  uint8_t opsys = 0;
  bool renamed = false;  // named by its Unicode path field, so the stored name follows the name
};

// The methods the unpack inflates itself; anything else (or encrypted) goes to libzip.
inline constexpr uint16_t kStored = 0, kDeflated = 8;
inline bool plainEntry(const indexEntry& e) {
  return !(e.flags & 1) && (e.method == kDeflated || (e.method == kStored && e.size == e.compSize));
}

class archiveIndex {
 public:
  size_t size() const { return entries.size(); }
  const indexEntry& operator[](size_t i) const { return entries[i]; }
  // The name as libzip gives it with ZIP_FL_ENC_RAW (a NUL in it read as a space).
  std::string_view name(size_t i) const {
    return std::string_view(names).substr(entries[i].nameAt, entries[i].nameLen);
  }
  const std::string& path() const { return file; }
  // True when every entry is stored or deflated and none is encrypted.
  bool plain() const { return allPlain; }

  // Where entry i's raw bytes begin, its local header read and found to agree with the
  // directory (name, method, and sizes and checksum unless a data descriptor follows), and
  // the bytes lying before the directory. Errors are libzip's words after "p: ".
  Result<uint64_t> dataAt(size_t i, const std::string& p) const;
  // Exactly n bytes at `at`; "Premature end of file" when the file ends first.
  Status read(uint64_t at, void* into, size_t n) const;

 private:
  friend Result<archiveIndex> readIndex(const std::string& zipPath);
  std::string file;
  unique_fd fd;
  uint64_t fileSize = 0, dirAt = 0;
  std::vector<indexEntry> entries;
  std::string names;
  bool allPlain = true;
};

// The archive at zipPath, its directory read; "zipPath: <libzip's words>" when it is no ZIP
// archive libzip would open (one disk only, the counts and sizes consistent, zip64 read).
Result<archiveIndex> readIndex(const std::string& zipPath);

// libzip's words for one of its error codes (ZIP_ER_*), so every path names a fault alike.
std::string zipWords(int code);
