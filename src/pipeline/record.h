// The record of what an unpack wrote into a source's folder: each file's path, size, CRC-32
// and modification time after writing, with the revision and archive it came from. The next
// unpack of that source writes only what differs from it and removes what the launcher wrote
// that the new archive lacks; a build at the recorded revision downloads nothing. Internal to
// src/pipeline.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"

// The file beside the unpacked files that holds the record.
inline constexpr const char* unpackRecordName = ".corvane-unpacked";

// A file as the disk has it: size and modification time (in the clock's own ticks).
struct fileStamp {
  int64_t size = -1, mtime = 0;
  bool operator==(const fileStamp&) const = default;
};
// A regular file's stamp, links not followed; nothing for anything else or nothing there.
std::optional<fileStamp> stampOf(const std::string& p);

struct recordedFile {
  uint32_t crc = 0;
  unsigned mode = 0;  // as the entry asked for it
  fileStamp stamp;
  bool seen = false;  // met in the archive being unpacked (not saved)
};

// Which archive an unpack came from: the revision and the bytes.
struct recordedArchive {
  std::string revision, sha256, url;
  int64_t size = 0;
};

struct unpackRecord {
  // Empty while the folder is not wholly at one revision (an unpack cut short).
  std::string revision;
  std::string sha256, url;  // the archive the revision came from
  int64_t archiveSize = 0;
  // By the path under the folder, "/" between its elements.
  std::unordered_map<std::string, recordedFile> files;
};

// One file's line of a record: its path under the folder, "/" between elements.
struct recordLine {
  std::string_view rel;
  uint32_t crc = 0;
  unsigned mode = 0;
  fileStamp stamp;
};
// The text of a record with `r`'s revision and archive and these lines (sorted here), handed
// to `put` a piece at a time: an unpack writes its record from what it holds, without the
// map or the whole text.
bool encodeLines(const unpackRecord& r, std::vector<recordLine>& lines,
                 const std::function<bool(std::string_view piece)>& put);

// The exact text of a record, and back. A text that is cut, altered or of another form
// gives nothing, and the unpack then writes every file.
std::string encodeRecord(const unpackRecord& r);
std::optional<unpackRecord> decodeRecord(std::string_view text);

// The record kept in `folder`; nothing when it is missing or damaged.
std::optional<unpackRecord> readRecord(const std::string& folder);
Status writeRecord(const std::string& folder, const unpackRecord& r);
Status writeRecord(const std::string& folder, const unpackRecord& r, std::vector<recordLine>& lines);

// True when an entry of `size` bytes, checksum `crc` and permission `mode` needs no writing
// where the record holds `had` and the disk `now`: the record knows the same bytes and mode,
// and the file is still as the launcher left it.
bool unchanged(const recordedFile* had, const std::optional<fileStamp>& now, int64_t size, uint32_t crc, unsigned mode);

// True when every recorded file is still as recorded: a folder wholly at `revision`. On POSIX
// a few threads share the looks at a large record.
bool stillAt(const unpackRecord& r, const std::string& folder, const std::string& revision);

// True when folder's record says it holds `from` wholly (a revision and a checksum named) and
// every file it wrote is still as written.
bool untouchedSince(const std::string& folder, const recordedArchive& from);

// A name of plain elements ("a/b.c"): none empty, "." or "..", no backslash or colon. Joined
// to a clean folder it is a clean path inside it.
bool plainName(std::string_view rel);

// The recorded path under `folder`, with the system's separator.
std::string recordedPath(const std::string& folder, std::string_view rel);
