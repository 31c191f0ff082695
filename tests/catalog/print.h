// Readable failure output for the release answer, for the catalog tests only; it adds no
// behaviour of its own.
#pragma once
#include <ostream>

#include "catalog/releases.h"

inline void PrintTo(const releaseRef& r, std::ostream* os) {
  *os << "{tag \"" << r.tag << "\", url \"" << r.url << "\"}";
}
