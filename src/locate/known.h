// Which known copy of the game a folder holds: the SHA-256 of each file the manifest's
// "known" copies name, compared with theirs. Hashing a few gigabytes takes seconds, so this
// runs aside from the frame thread, reports its progress, stops when told, and keeps each
// file's digest by path, size and modification time so the same file is not read twice.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/lang.h"
#include "base/manifest.h"

// Digests already worked out, shared by the checks of a run (its own lock) and, given a file,
// kept there for the next runs: a copy of gigabytes is read once, not at every start.
class hashCache {
 public:
  hashCache() = default;
  // Kept in `file` (read at the first lookup, written by save); a file that cannot be read
  // or does not parse is no cache at all.
  explicit hashCache(std::string file) : file(std::move(file)) {}
  struct stamp {
    int64_t size = -1;
    int64_t mtime = 0;  // nanoseconds, as the file system keeps them
    bool operator==(const stamp&) const = default;
  };
  // The digest kept for `path` when its stamp is still `now`.
  std::optional<std::string> find(const std::string& path, const stamp& now);
  void keep(const std::string& path, const stamp& at, std::string hex);
  // How many files were read whole (what a test counts to see the cache at work).
  int64_t hashed() const;
  // Writes the digests to the file when any is new since it was read; errors are ignored.
  void save();
  // At most this many files are kept (a game has a handful; the rest are old folders).
  static constexpr size_t kMost = 256;

 private:
  void readLocked();
  mutable std::mutex mu;
  std::string file;
  bool read = false, changed = false;
  std::map<std::string, std::pair<stamp, std::string>> byPath;
  int64_t reads = 0;
};

// The outcome for one folder.
struct copyVerdict {
  enum kind { known, differs, missing, stopped } is = stopped;
  std::string name;  // known: the copy's name
  std::string file;  // differs, missing: the file the sentence names
};

struct copyWatch {
  std::function<void(int64_t done, int64_t total)> progress;  // bytes hashed of those to hash
  std::function<bool()> cancelled;                            // polled between reads
};

// The first copy of `known` whose every file is in `dir` with its digest; otherwise the file
// that keeps the closest copy (the most files alike, the first of equals) from being it.
copyVerdict checkCopy(const std::vector<knownCopy>& known, const std::string& dir, hashCache& cache,
                      const copyWatch& w = {});

// The line beside the folder: the copy's name, or "This copy is not one the project knows
// (it knows A and B): F differs." (or "F is missing."). Empty for a stopped check.
std::string copyLine(const std::vector<knownCopy>& known, const copyVerdict& v);
