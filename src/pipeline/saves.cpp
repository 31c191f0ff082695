// Finding, copying, thinning and putting back the player's saves. Links inside what a pattern
// matches are skipped, never followed: a copy holds only the project's own files, and a put
// back writes only below the roots the patterns name.
#include "pipeline/saves.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/fs.h"
#include "base/manifest.h"
#include "base/os.h"
#include "base/text.h"
#include "locate/pattern.h"
#include "base/file.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view partSuffix = ".part";

std::string utf8(const fs::path& p) {
  auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The root a pattern starts from, its folder name inside a copy, and the rest of the pattern.
struct rooted {
  std::string root, tag, rest;
};
rooted split(const std::string& pattern, const saveRoots& r) {
  if (pattern.starts_with("~/")) return {r.home, "home", pattern.substr(2)};
  if (pattern.starts_with("%APPDATA%\\")) return {r.appData, "appdata", pattern.substr(10)};
  if (pattern.starts_with("%LOCALAPPDATA%\\")) return {r.localAppData, "localappdata", pattern.substr(15)};
  return {r.project, "project", pattern};
}

void addTree(const fs::path& at, const std::string& rel, std::vector<saveFile>& out) {
  std::error_code ec;
  auto st = fs::symlink_status(at, ec);
  if (ec) return;
  if (fs::is_regular_file(st)) {
    out.push_back({utf8(at), rel});
    return;
  }
  if (!fs::is_directory(st)) return;
  for (auto it = fs::directory_iterator(at, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    addTree(it->path(), joinPath(rel, utf8(it->path().filename())), out);
}

Status copyOne(const saveFile& f, const std::string& into) {
  std::error_code ec;
  fs::path to = nativePath(joinPath(into, f.rel));
  fs::create_directories(to.parent_path(), ec);
  // libstdc++ on Windows refuses overwrite_existing ("File exists"): the file there goes
  // first (a link in its place never reaches here: putBack leaves those alone).
  std::error_code there;
  if (!ec && fs::exists(fs::symlink_status(to, there))) fs::remove(to, ec);
  if (!ec) fs::copy_file(nativePath(f.from), to, ec);
  if (ec) return fail(ec.message());
  return {};
}
}  // namespace

saveRoots saveRootsFor(const std::string& project) {
  saveRoots r{project, home(), "", ""};
  if (windows) r.appData = envVar("APPDATA"), r.localAppData = envVar("LOCALAPPDATA");
  return r;
}

std::vector<saveFile> matchSaves(const std::vector<std::string>& patterns, const saveRoots& roots) {
  std::vector<saveFile> out;
  for (const std::string& p : patterns) {
    rooted at = split(p, roots);
    if (at.root.empty()) continue;
    std::string rest = cleanPath(at.rest);
    std::string dir = dirName(rest), last = baseName(rest);
    if (dir == ".") dir.clear();
    std::string folder = joinPath(at.root, dir), rel = joinPath(at.tag, dir);
    if (!hasWildcard(last)) {
      addTree(nativePath(joinPath(folder, last)), joinPath(rel, last), out);
      continue;
    }
    std::string want = windows ? lower(last) : last;
    for (const std::string& name : listDir(folder))
      if (match(want, windows ? lower(name) : name))
        addTree(nativePath(joinPath(folder, name)), joinPath(rel, name), out);
  }
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.rel < b.rel; });
  out.erase(std::unique(out.begin(), out.end(), [](auto& a, auto& b) { return a.rel == b.rel; }), out.end());
  return out;
}

std::string backupsDir(const std::string& root, const std::string& project) {
  return joinPath(root, "backups", project);
}

std::string copyName(const std::tm& t, const std::string& rev) {
  return format("%04d-%02d-%02d-%02d%02d%02d-%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec, rev.substr(0, 7).c_str());
}

std::string copyDate(const std::string& name) {
  // yyyy-mm-dd-hhmmss-...
  bool ok = name.size() >= 17 && name[4] == '-' && name[7] == '-' && name[10] == '-';
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16})
    ok = ok && i < name.size() && name[i] >= '0' && name[i] <= '9';
  if (!ok) return name;
  return name.substr(0, 10) + " " + name.substr(11, 2) + ":" + name.substr(13, 2);
}

sentence copyFailed(const std::string& file, const std::string& why) {
  return say("Could not keep a copy of your saves: %s could not be copied (%s). Nothing was changed.", file.c_str(),
             why.c_str());
}

std::vector<std::string> saveCopies(const std::string& backups) {
  std::vector<std::string> out;
  for (const std::string& name : listDir(backups))
    if (!name.ends_with(partSuffix) && copyDate(name) != name && isDir(joinPath(backups, name))) out.push_back(name);
  return out;  // listDir sorts by name, and names sort by time
}

bool keepSaves(const std::vector<saveFile>& files, const std::string& backups, const std::string& name,
               sentence& failed) {
  if (files.empty()) return true;
  std::string done = joinPath(backups, name), part = done + std::string(partSuffix);
  std::error_code ec;
  fs::remove_all(nativePath(part), ec);  // a part an earlier run left: never a whole copy
  for (const saveFile& f : files)
    if (auto r = copyOne(f, part); !r) {
      fs::remove_all(nativePath(part), ec);
      failed = copyFailed(f.from, r.error().text);
      return false;
    }
  fs::remove_all(nativePath(done), ec);  // the same second twice: the newer copy wins
  fs::rename(nativePath(part), nativePath(done), ec);
  if (ec) {
    std::string why = ec.message();
    fs::remove_all(nativePath(part), ec);
    failed = copyFailed(done, why);
    return false;
  }
  return true;
}

bool keepCopy(const std::vector<std::string>& patterns, const std::string& project, const std::string& backups,
              const std::string& rev, sentence& failed, size_t& kept, std::string& where) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::string name = copyName(osfile::localTime(now), rev);
  auto files = matchSaves(patterns, saveRootsFor(project));
  if (!keepSaves(files, backups, name, failed)) return false;
  kept = files.size();
  where = joinPath(backups, name);
  if (kept) thinCopies(backups);
  return true;
}

void thinCopies(const std::string& backups) {
  std::error_code ec;
  auto all = saveCopies(backups);
  for (size_t i = 0; i + kCopiesKept < all.size(); i++) fs::remove_all(nativePath(joinPath(backups, all[i])), ec);
}

bool putBack(const std::string& copy, const saveRoots& roots, const std::vector<saveFile>& now,
             const std::string& backups, const std::string& keepName, sentence& failed) {
  // Made in the very second the copy was: a name of its own, or the keep would replace it.
  std::string keep = joinPath(backups, keepName) == cleanPath(copy) ? keepName + "-now" : keepName;
  if (!keepSaves(now, backups, keep, failed)) return false;
  std::vector<saveFile> files;
  addTree(nativePath(copy), "", files);
  for (const saveFile& f : files) {
    std::string tag = f.rel.substr(0, f.rel.find_first_of("/\\"));
    std::string rest = f.rel.size() > tag.size() ? f.rel.substr(tag.size() + 1) : "";
    std::string root = tag == "project"        ? roots.project
                       : tag == "home"         ? roots.home
                       : tag == "appdata"      ? roots.appData
                       : tag == "localappdata" ? roots.localAppData
                                               : "";
    if (root.empty() || rest.empty() || !insideFolder(rest)) continue;
    std::string to = joinPath(root, rest);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(nativePath(to), ec))) continue;  // never written through
    if (auto r = copyOne({f.from, rest}, root); !r) {
      failed = copyFailed(to, r.error().text);
      return false;
    }
  }
  thinCopies(backups);  // only now: the copy put back may have been the oldest
  return true;
}
