// The manifest's game-file questions: isGame, filesText and hasFile. One existence check per
// plain piece and one folder listing per wildcard piece, stopping at the first answer; the
// start screen asks twice a frame, so nothing here may grow more expensive than that.
#include "locate/game.h"

#include <algorithm>

#include "base/fs.h"
#include "base/lang.h"
#include "base/manifest.h"
#include "base/text.h"
#include "locate/pattern.h"

bool hasFile(const std::string& dir, std::string_view entry) {
  if (entry.find('|') != std::string_view::npos) {
    for (const std::string& piece : split(entry, '|'))
      if (hasFile(dir, piece)) return true;
    return false;
  }
  if (!hasWildcard(entry)) return fileExists(joinPath(dir, entry));
  std::string pattern = lower(entry);
  if (malformed(pattern)) return false;
  for (const std::string& name : listDir(dir))
    if (match(pattern, lower(name)) && fileExists(joinPath(dir, name))) return true;
  return false;
}

bool isGame(const manifest& m, const std::string& dir) {
  if (dir.empty()) return false;
  return std::all_of(m.game.files.begin(), m.game.files.end(),
                     [&](const std::string& entry) { return hasFile(dir, entry); });
}

std::string filesText(const manifest& m) {
  std::vector<std::string> phrases;
  for (const std::string& entry : m.game.files) {
    std::vector<std::string> kept, seen;
    for (std::string& piece : split(entry, '|')) {
      std::string key = lower(piece);
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(std::move(key));
      kept.push_back(std::move(piece));
    }
    // TRANSLATORS: between the names of files of which any one will do; keep the spaces.
    phrases.push_back(join(kept, trc("joining alternatives", " or ")));
  }
  // TRANSLATORS: between the names of files that must all be there; keep the spaces.
  return join(phrases, trc("joining files", " and "));
}
