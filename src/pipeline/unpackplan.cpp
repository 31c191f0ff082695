// The order plan of an unpack: names only, no archive and no disk, so a table of name lists
// tests every rule.
#include "pipeline/unpackplan.h"

#include <functional>

#include "base/text.h"

std::string foldedPath(std::string_view p) { return lower(p); }

namespace {
uint64_t hashOf(std::string_view folded) { return std::hash<std::string_view>{}(folded); }

std::string_view parentOf(std::string_view rel) {
  size_t slash = rel.rfind('/');
  return slash == rel.npos ? std::string_view{} : rel.substr(0, slash);
}
}  // namespace

// Records the folder and its missing parents; true when one of them is a file already planned.
bool unpackPlan::needsFolders(std::string_view folder) {
  bool clash = false;
  for (std::string_view q = folder; !q.empty() && folders.insert(hashOf(q)).second; q = parentOf(q))
    clash |= files.count(hashOf(q)) > 0;
  return clash;
}

bool unpackPlan::add(kind k, std::string_view rel) {
  if (wholeArchive) return false;
  std::string key = foldedPath(rel);
  if (k == folder) {
    wholeArchive = needsFolders(key);
  } else {
    wholeArchive = needsFolders(parentOf(key)) || folders.count(hashOf(key));
    uint64_t h = hashOf(key);
    if (!files.insert(h).second) twice.insert(h);
  }
  if (wholeArchive) settle();
  return !wholeArchive;
}

bool unpackPlan::inOrder(std::string_view rel) const {
  return !twice.empty() && twice.count(hashOf(foldedPath(rel))) > 0;
}

void unpackPlan::settle() {
  files = {};
  folders = {};
}
