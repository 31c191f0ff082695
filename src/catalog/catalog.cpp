// The embedded catalog and its platforms. Pure functions over entries: nothing here knows
// the App, and nothing is cached (the catalog is a few dozen rows).
#include <algorithm>
#include <map>

#include "base/json.h"
#include "base/text.h"
#include "catalog/entry.h"

Result<std::vector<entry>> decodeCatalog(std::string_view text) {
  auto j = parseJson(text);
  if (!j) return fail(j.error());
  if (!j->is_array()) return fail("the catalog is not a JSON list");
  std::vector<entry> rows;
  for (auto& e : *j) {
    // A row of another kind is a mistake in the edition; stop at start rather than show a blank button.
    if (!e.is_object()) return fail(format("catalog row %zu is not an object", rows.size() + 1));
    entry r;
    readText(e, "repo", r.repo);
    readText(e, "title", r.title);
    readText(e, "platform", r.platform);
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<std::string> platforms(const std::vector<entry>& games) {
  std::vector<std::string> list;
  std::map<std::string, size_t> count;
  for (auto& g : games)
    if (count[g.platform]++ == 0) list.push_back(g.platform);
  std::stable_sort(list.begin(), list.end(),
                   [&](const std::string& a, const std::string& b) { return count[a] > count[b]; });
  return list;
}
