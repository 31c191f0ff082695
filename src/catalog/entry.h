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
// ignored). Malformed JSON or a top level that is not a list is an error.
Result<std::vector<entry>> decodeCatalog(std::string_view text);
