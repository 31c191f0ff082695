// One row of the all-games catalog.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct entry {
  std::string repo, title, platform;
};

// The embedded catalog: a JSON list of entries (keys without regard to case, unknown keys
// ignored). Malformed JSON or a top level that is not a list is an error; so is a row that
// is not an object.
Result<std::vector<entry>> decodeCatalog(std::string_view text);

// The distinct platforms of the catalog (compared exactly, case included), most rows first;
// equal counts keep their order of first appearance.
std::vector<std::string> platforms(const std::vector<entry>& games);
