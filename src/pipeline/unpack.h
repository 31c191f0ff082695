// The pieces of unzip shared by its one-by-one and its parallel form: where an entry lands,
// folder making, the system's error texts. Internal to src/pipeline.
#pragma once
#include <zip.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "base/error.h"
#include "pipeline/fetch.h"

inline constexpr std::string_view unpackStopped = "the unpacking was stopped";

// An entry's fate: skipped (top folder, top-level file, symbolic link), a folder, a file with
// its permission, or refused with "<stored name>: a path outside the folder".
struct placed {
  enum kind { skip, folder, file, refused } k = skip;
  std::string p;
  unsigned mode = 0;
  Error err;
};
placed place(zip_t* za, zip_uint64_t index, const std::string& root);

// dest made absolute and cleaned: the folder every entry must land strictly inside.
std::string unpackRoot(const std::string& dest);

// Creates folders with their missing parents (0755), remembering what exists.
struct folderMaker {
  std::unordered_set<std::string> made;
  Status make(const std::string& p);
};

// p as a file system that ignores case names it (Windows, macOS, a FAT or NTFS drive on
// Linux): two paths that fold alike may be one file, so the parallel plan takes them for one.
std::string foldedPath(std::string_view p);

unsigned unpackThreads();
Status unzipParallel(zip_t* za, const std::string& zipPath, const std::string& root, zip_int64_t n,
                     unsigned threads, const fetchOptions& o);
