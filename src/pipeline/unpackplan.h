// Which entries of an archive the unpack must write in archive order, decided from their
// names alone: threads may finish entries in any order, which is only safe where no two
// entries land on one file and no file stands where a later entry needs a folder. Internal to
// src/pipeline.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

// p as a file system that ignores case names it (Windows, macOS, a FAT or NTFS drive on
// Linux): two paths that fold alike may be one file, so the plan takes them for one.
std::string foldedPath(std::string_view p);

// Fed the archive's files and folders in archive order, by their paths under the folder with
// "/" between elements. A file where a later entry needs a folder makes the whole archive go
// one by one (the failure must come where it would); a name met twice (compared folded) only
// makes the entries of that name go one by one. The caller stops feeding at a refused entry,
// as the unpack stops there.
class unpackPlan {
 public:
  enum kind { file, folder };
  // Takes the next entry; false once the whole archive must go one by one.
  bool add(kind k, std::string_view rel);
  bool whole() const { return wholeArchive; }
  // True for a file whose name is met more than once: its entries keep archive order.
  bool inOrder(std::string_view rel) const;
  // Forgets the names, keeping the decision.
  void settle();

 private:
  bool needsFolders(std::string_view folder);
  bool wholeArchive = false;
  // Folded paths kept as hashes: sixteen thousand names cost a fraction of their text, and
  // two names that meet by chance only go one by one, which is never wrong.
  std::unordered_set<uint64_t> twice, files, folders;
};
