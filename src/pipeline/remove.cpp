// The removal's list and its work. The project's folder goes whole; the build logs are the
// ones named after the project; the shortcuts are those its launchers would have been given.
#include "pipeline/remove.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/fs.h"
#include "base/text.h"
#include "launch/launchers.h"
#include "launch/shortcuts.h"
#include "pipeline/fetch.h"
#include "base/file.h"
#include "pipeline/saves.h"

namespace fs = std::filesystem;

// Sizes the entry itself: symlink_status does not follow a link, so a link counts 0, as do a
// missing path and anything that is neither a regular file nor a folder. A folder is the sum of
// the regular files below it, and a walk that stops on an error still gives the sum reached so
// far.
int64_t diskBytes(const std::string& p) {
  std::error_code ec;
  fs::path at = nativePath(p);
  auto st = fs::symlink_status(at, ec);
  if (ec || !fs::exists(st)) return 0;
  if (fs::is_regular_file(st)) {
    auto n = fs::file_size(at, ec);
    return ec ? 0 : int64_t(n);
  }
  if (!fs::is_directory(st)) return 0;
  int64_t sum = 0;
  // recursive_directory_iterator does not follow links to folders unless told to.
  for (auto it = fs::recursive_directory_iterator(at, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) sum += int64_t(it->file_size(ec));
  return sum;
}

// Asks about the entry and not its target, so a link whose target is gone still counts as there
// and gets listed.
static bool there(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(nativePath(p), ec));
}

std::vector<removal> removalList(const manifest& m, const state& st, const std::string& stPath,
                                 const std::vector<std::string>& steamAccounts) {
  std::vector<removal> out;
  // Drops a path that does not exist and measures the rest at once, so the calls below can name
  // paths that may be absent.
  auto add = [&](std::string what, const std::string& p, bool save = false) {
    if (there(p)) out.push_back({std::move(what), p, diskBytes(p), save});
  };
  std::string dir = joinPath(st.root, m.name());
  if (!st.root.empty()) {
    // The launchers first, while the folder that holds them is there to be searched.
    auto shortcuts = shortcutFiles(m.name(), launchersIn(dir, m.play));
    add(tr("The project folder"), dir);
    add(tr("Its download"), keptArchive(st.root, m.repo));
    std::string logs = joinPath(st.root, "logs"), prefix = m.name() + "-";
    // The length check keeps out projects whose names begin with this one. For "foo" the prefix
    // has 4 characters, so a log must have 23: 15 between "foo-" and ".log". A log of "foo-bar"
    // with the same ending has 27 and stays.
    for (const std::string& name : listDir(logs))
      if (name.starts_with(prefix) && name.ends_with(".log") && name.size() == prefix.size() + 19)
        add(tr("A build log"), joinPath(logs, name));
    for (const std::string& s : shortcuts) add(tr("A shortcut"), s);
  }
  // Which accounts hold an entry of ours is known only by reading their files: all are named.
  if (!steamAccounts.empty()) out.push_back({tr("Its Steam entries"), join(steamAccounts, ", "), 0, false, true});
  add(tr("Its saved state"), stPath);
  {
    if (!st.root.empty()) add(tr("The copies of its saves"), backupsDir(st.root, m.name()), true);
    // Saves under "project" get no row of their own: they lie in the project folder, whose row
    // already takes them.
    for (const saveFile& f : matchSaves(perOS(m.saves), saveRootsFor(dir)))
      if (!f.rel.starts_with("project")) add(tr("A save"), f.from, true);
  }
  return out;
}

// A failure does not stop the loop. Each message starts with the row's path and ": ", which
// removeCommand matches to tell what was removed, so keep that form. A path already gone is no
// error to remove_all.
std::vector<std::string> removeAll(const std::vector<removal>& list, const steamPlan& steam) {
  std::vector<std::string> failed;
  for (const removal& r : list) {
    // This row's path holds account names, not a place on the disk, so it must never reach
    // remove_all below.
    if (r.steam) {
      steamOutcome o = removeFromSteam(steam);
      if (!o.problems.empty()) failed.push_back(r.path + ": " + steamSentence(o, true).shown);
      continue;
    }
    std::error_code ec;
    fs::remove_all(nativePath(r.path), ec);  // a link is removed, not what it points at
    if (ec) failed.push_back(r.path + ": " + ec.message());
  }
  return failed;
}

// Without a root there is no project folder to copy from, so the removal may go ahead.
bool keepSavesBeforeRemove(const manifest& m, const state& st, sentence& failed) {
  if (st.root.empty()) return true;
  size_t kept = 0;
  std::string where;
  return keepCopy(perOS(m.saves), joinPath(st.root, m.name()), backupsDir(st.root, m.name()),
                  st.built.empty() ? "unbuilt" : st.built, failed, kept, where);
}

// Divides by 1000 until below 1000 or at TB: 2340000000 becomes 2.34 after three steps and reads
// "2.3 GB", while 41200000000 reads "41 GB".
std::string sizeText(int64_t b) {
  const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
  double v = double(b);
  int u = 0;
  while (v >= 1000 && u < 4) v /= 1000, u++;
  if (u == 0) return format("%lld bytes", static_cast<long long>(b));
  return v < 10 ? format("%.1f %s", v, units[u]) : format("%.0f %s", v, units[u]);
}

int removeCommand(const manifest& m, const state& st, const std::string& stPath, const steamPlan& steam, std::FILE* out,
                  std::FILE* err) {
  auto list = removalList(m, st, stPath, steam.accounts);
  // Done before the empty check, so when only saves are left there is nothing to remove.
  std::erase_if(list, [](const removal& r) { return r.save; });
  if (list.empty()) {
    std::fprintf(out, "%s\n", tr("Nothing to remove."));
    return 0;
  }
  sentence failed;
  // Must come before removeAll, which deletes the project folder and any saves in it.
  if (!keepSavesBeforeRemove(m, st, failed)) {
    std::fprintf(err, "%s\n", failed.shown.c_str());
    return 1;
  }
  auto left = removeAll(list, steam);
  // A row counts as removed when no failure starts with its path.
  for (const removal& r : list)
    if (std::find_if(left.begin(), left.end(), [&](auto& l) { return l.starts_with(r.path + ": "); }) == left.end())
      std::fprintf(
          out, "%s\n",
          format(tr("Removed %s (%s): %s"), r.path.c_str(), sizeText(r.bytes).c_str(), r.what.c_str()).c_str());
  for (const std::string& l : left) std::fprintf(err, "%s\n", format(tr("Could not remove %s"), l.c_str()).c_str());
  return left.empty() ? 0 : 1;
}
