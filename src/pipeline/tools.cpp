// The tools check. The lookups read folders only; nothing is started.
#include "pipeline/tools.h"

#include <algorithm>

#include "base/text.h"
#include "term/term.h"

// Turns the commands a setup needs into one sentence naming those the lookup cannot find, in the
// order given, or nothing when all are found.
bool onPath(const std::string& name) { return term::LookPath(name).has_value(); }

std::optional<sentence> missingTools(const std::vector<std::string>& needs, const std::string& hint,
                                     const std::function<bool(const std::string&)>& found) {
  std::vector<std::string> missing;
  for (auto& n : needs)
    if (!found(n) && std::find(missing.begin(), missing.end(), n) == missing.end()) missing.push_back(bounded(n, 80));
  if (missing.empty()) return std::nullopt;
  sentence list = listOf(missing);
  // Counts names listed, not needs: cmake missing and given twice is listed once, so n is 1 and
  // the sentence says "is".
  unsigned long n = missing.size();
  sentence s{
      format(trn("The setup needs %s, which is not installed.", "The setup needs %s, which are not installed.", n),
             list.shown.c_str()),
      format(n == 1 ? "The setup needs %s, which is not installed." : "The setup needs %s, which are not installed.",
             list.english.c_str())};
  // The hint is not translated: the same bounded text ends both the shown and the English
  // sentence.
  if (!hint.empty()) {
    std::string h = bounded(hint, 300);
    s.shown += " " + h;
    s.english += " " + h;
  }
  return s;
}
