// The pieces of unzip: where an entry lands, folder making, and the unpack of an open archive
// with its record: its order plan, its reader and its inflating threads. Internal to src/pipeline.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "base/error.h"
#include "base/thread.h"
#include "pipeline/fetch.h"
#include "pipeline/record.h"
#include "pipeline/unpackindex.h"
#include "pipeline/unpackplan.h"

inline constexpr std::string_view unpackStopped = "the unpacking was stopped";

// An entry's fate: skipped (top folder, top-level file, symbolic link), a folder, a file with
// its permission, or refused with "<stored name>: a path outside the folder".
struct placed {
  enum kind { skip, folder, file, refused } k = skip;
  std::string p;
  unsigned mode = 0;
  Error err;
};
placed place(const archiveIndex& idx, size_t index, const std::string& root);

// dest made absolute and cleaned: the folder every entry must land strictly inside.
std::string unpackRoot(const std::string& dest);

// Creates folders with their missing parents (0755), remembering what exists.
struct folderMaker {
  std::unordered_set<std::string> made;
  Status make(const std::string& p);
};

unsigned unpackThreads();

// The revision and archive an unpack puts in its record (empty: none known).
using unpackFrom = recordedArchive;
// Unpacks the read archive into root: one reader in archive order, the inflating on up to
// `threads` threads, only what differs from the folder's record written, and the record kept.
Status unpackArchive(const archiveIndex& idx, const std::string& root, unsigned threads, const fetchOptions& o,
                     const unpackFrom& from);
// unzip with the revision and archive its record names; nothing is read when the folder
// already holds that archive as written.
Status unzipFrom(const std::string& zipPath, const std::string& dest, const fetchOptions& o, const unpackFrom& from);

// How the inflating threads start; tests put a start that fails here.
inline std::function<Result<std::thread>(std::function<void()>)> startUnpackThread = startThread;
