// The catalog decoder on any bytes: rows or an error, never an exception; the platforms of
// what decodes are distinct, each one some row's, and ordered by how many rows they hold.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "catalog/entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rows = decodeCatalog(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!rows) {
    if (rows.error().text.empty()) std::abort();  // an error says what is wrong
    return 0;
  }
  std::vector<std::string> plats = platforms(*rows);
  size_t last = SIZE_MAX;
  for (size_t i = 0; i < plats.size(); i++) {
    if (std::find(plats.begin(), plats.begin() + i, plats[i]) != plats.begin() + i) std::abort();
    size_t n = std::count_if(rows->begin(), rows->end(), [&](const entry& e) { return e.platform == plats[i]; });
    if (n == 0 || n > last) std::abort();
    last = n;
  }
  for (const entry& e : *rows)
    if (std::find(plats.begin(), plats.end(), e.platform) == plats.end()) std::abort();
  return 0;
}
