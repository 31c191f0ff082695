// One archive entry from its raw compressed bytes to its file: whole in memory with libdeflate
// (the worker threads' way), or streamed through zlib for an entry too large to hold (the
// reader's way). Each checks the CRC-32 before the file counts as written; a file that fails
// is gone. Internal to src/pipeline.
#pragma once
#include <zip.h>

#include <cstdint>
#include <string>

#include "base/error.h"
#include "pipeline/buffer.h"
#include "pipeline/record.h"
#include "pipeline/unpackindex.h"

struct libdeflate_decompressor;

// What the central directory says of a file entry, and where it lands.
struct rawEntry {
  size_t index = 0;
  std::string p, rel;  // the file, and its path under the folder with "/" (the record's key)
  unsigned mode = 0;
  uint64_t size = 0, compSize = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  bool raw = false;  // stored or deflated, not encrypted: its raw bytes are ours to inflate
};
rawEntry describe(const archiveIndex& idx, size_t index);

// Reads the entry's raw bytes whole (compSize of them), through its checked local header.
Status readRaw(const archiveIndex& idx, const rawEntry& e, byteBuffer& into);
// What an entry whose raw bytes are held costs in memory: raw and inflated when it is
// inflated whole (at most wholeLimit together), else raw and one piece.
inline constexpr size_t wholeLimit = 1u << 20;
inline bool inflatedWhole(const rawEntry& e) { return e.method == kStored || e.compSize + e.size <= wholeLimit; }
inline size_t heldCost(const rawEntry& e) {
  return size_t(e.compSize) + (e.method == kStored ? 0 : inflatedWhole(e) ? size_t(e.size) : size_t(1) << 17);
}

// Inflates `raw` into `out`, checks the CRC-32 and only then writes the file; its stamp goes
// to `written`.
Status writeHeld(const rawEntry& e, const byteBuffer& raw, libdeflate_decompressor* d, byteBuffer& out,
                 fileStamp& written);
// Inflates held raw bytes into the file piece by piece (an entry too large to inflate whole).
Status writeInflating(const rawEntry& e, const byteBuffer& raw, fileStamp& written);
// Streams the entry into its file: its raw bytes from the archive through zlib's inflate, or
// for any other method libzip's own reading from `za`; the file is removed when its data or
// checksum fails.
Status writeStreamed(const archiveIndex& idx, zip_t* za, const rawEntry& e, fileStamp& written);
