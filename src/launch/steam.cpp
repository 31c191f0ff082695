// Non-Steam shortcuts for the launchers. Ours are known by Exe and LaunchOptions alone:
// titles repeat across tools and players rename entries. Other entries are never decoded
// into anything but the tree that writes them back as they were.
#include "launch/steam.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "base/fs.h"
#include "base/os.h"
#include "base/text.h"
#include "launch/launchers.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/handle.h"
#else
#include <signal.h>
#endif

uint32_t shortcutId(std::string_view exe, std::string_view name) {
  uLong c = crc32(0L, Z_NULL, 0);
  c = crc32(c, reinterpret_cast<const Bytef*>(exe.data()), static_cast<uInt>(exe.size()));
  c = crc32(c, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
  return static_cast<uint32_t>(c) | 0x80000000u;
}

static std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string playOptions(const steamPlan& p, const std::string& launcher, osStyle style) {
  const bool win = style == osStyle::windows;
  std::string rel = launcher;
  std::string base = cleanPath(p.project, style);
  if (rel.starts_with(base) && rel.size() > base.size() && isSep(rel[base.size()], style))
    rel = rel.substr(base.size() + 1);
  if (win) rel = replaceAll(rel, "\\", "/");
  std::string q = "\"";
  for (char c : rel) {
    // Windows names hold no '"', and a backslash there is a plain character to the parser.
    if (!win && (c == '"' || c == '\\' || c == '$' || c == '`')) q += '\\';
    q += c;
  }
  q += '"';
  return p.prefix + (rel.starts_with("-") ? "-- " : "") + q;
}

std::vector<steamGame> steamGames(const steamPlan& p, osStyle style) {
  std::vector<steamGame> out;
  for (const std::string& l : p.launchers)
    out.push_back({launcherTitle(l, style), quoted(p.exe), quoted(p.project),
                   p.art.icon.empty() ? std::string() : joinPath(p.project, p.art.icon, style),
                   playOptions(p, l, style)});
  return out;
}

namespace {

std::string textOf(const std::vector<vdfEntry>& fields, std::string_view key) {
  const vdfEntry* e = vdfFind(fields, key);
  return e && e->type == vdfType::string ? e->text : std::string();
}

// Sets a string field where it is (its key's spelling kept), or adds it at the end.
void setText(std::vector<vdfEntry>& fields, std::string_view key, const std::string& value) {
  if (vdfEntry* e = vdfFind(fields, key)) {
    *e = vdfString(e->key, value);
    return;
  }
  fields.push_back(vdfString(std::string(key), value));
}

void setId(std::vector<vdfEntry>& fields, uint32_t id) {
  if (vdfEntry* e = vdfFind(fields, "appid")) {
    *e = vdfInt(e->key, id);
    return;
  }
  fields.insert(fields.begin(), vdfInt("appid", id));
}

// The fields Steam writes for a shortcut, in its order.
std::vector<vdfEntry> newFields(const steamGame& g) {
  return {vdfInt("appid", shortcutId(g.exe, g.name)),
          vdfString("AppName", g.name),
          vdfString("Exe", g.exe),
          vdfString("StartDir", g.dir),
          vdfString("icon", g.icon),
          vdfString("ShortcutPath", ""),
          vdfString("LaunchOptions", g.options),
          vdfInt("IsHidden", 0),
          vdfInt("AllowDesktopConfig", 1),
          vdfInt("AllowOverlay", 1),
          vdfInt("OpenVR", 0),
          vdfInt("Devkit", 0),
          vdfString("DevkitGameID", ""),
          vdfInt("DevkitOverrideAppID", 0),
          vdfInt("LastPlayTime", 0),
          vdfString("FlatpakAppID", ""),
          vdfMap("tags", {vdfString("0", std::string(kSteamTag))})};
}

// Our fields on an entry that was there: the player's hidden flag, play time and tags stay.
void update(std::vector<vdfEntry>& fields, const steamGame& g) {
  setId(fields, shortcutId(g.exe, g.name));
  setText(fields, "AppName", g.name);
  setText(fields, "Exe", g.exe);
  setText(fields, "StartDir", g.dir);
  setText(fields, "icon", g.icon);
  setText(fields, "LaunchOptions", g.options);
  vdfEntry* tags = vdfFind(fields, "tags");
  if (!tags || tags->type != vdfType::map) return;
  for (const vdfEntry& t : tags->children)
    if (t.type == vdfType::string && t.text == kSteamTag) return;
  size_t n = 0;
  while (vdfFind(tags->children, std::to_string(n))) n++;
  tags->children.push_back(vdfString(std::to_string(n), std::string(kSteamTag)));
}

// One past the largest numeric key: the next shortcut's key, so no other entry is renamed.
size_t nextKey(const std::vector<vdfEntry>& list) {
  size_t next = 0;
  for (const vdfEntry& e : list) {
    if (e.key.empty() || e.key.size() > 9 || e.key.find_first_not_of("0123456789") != std::string::npos) continue;
    next = std::max(next, size_t(std::stoul(e.key)) + 1);
  }
  return next;
}

// The prefix then the quoted launcher and nothing between: "-play " alone also begins the
// all-games edition's "-play owner/repo ...", which belongs to another project.
bool ofProject(std::string_view opts, std::string_view prefix) {
  if (!opts.starts_with(prefix)) return false;
  std::string_view rest = opts.substr(prefix.size());
  return rest.starts_with("\"") || rest.starts_with("-- \"");
}

}  // namespace

Result<std::string> withShortcuts(std::string_view file, const std::string& exe, const std::string& prefix,
                                  const std::vector<steamGame>& games) {
  auto top = decodeVdf(file);
  if (!top) return fail(top.error());
  vdfEntry* list = vdfFind(*top, "shortcuts");
  if (!list) {
    top->push_back(vdfMap("shortcuts", {}));
    list = &top->back();
  }
  if (list->type != vdfType::map) return fail("\"shortcuts\" is not a map");
  std::string ourExe = quoted(exe);
  std::vector<bool> placed(games.size(), false);
  std::vector<vdfEntry> kept;
  for (vdfEntry& e : list->children) {
    std::string opts = e.type == vdfType::map ? textOf(e.children, "LaunchOptions") : std::string();
    if (e.type == vdfType::map && textOf(e.children, "Exe") == ourExe && ofProject(opts, prefix)) {
      auto it = std::find_if(games.begin(), games.end(), [&](const steamGame& g) { return g.options == opts; });
      size_t i = size_t(it - games.begin());
      if (it == games.end() || placed[i]) continue;  // a launcher that is gone, or a duplicate
      placed[i] = true;
      update(e.children, *it);
    }
    kept.push_back(std::move(e));
  }
  list->children = std::move(kept);
  for (size_t i = 0; i < games.size(); i++) {
    if (placed[i]) continue;
    list->children.push_back(vdfMap(std::to_string(nextKey(list->children)), newFields(games[i])));
  }
  return encodeVdf(*top);
}

std::vector<std::string> steamRoots(const regReader& reg) {
  std::vector<std::string> out;
  std::set<std::filesystem::path> seen;
  for (std::string c : steamCandidates(reg)) {
    if (windows) c = replaceAll(c, "/", "\\");  // SteamPath is written with forward slashes
    if (c.empty() || !isDir(c)) continue;
    std::error_code ec;
    auto real = std::filesystem::canonical(nativePath(c), ec);
    if (ec) continue;
    if (seen.insert(real).second) out.push_back(c);
  }
  return out;
}

std::vector<std::string> steamAccounts(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  for (const std::string& root : roots) {
    std::string users = joinPath(root, "userdata");
    for (const std::string& id : listDir(users)) {
      if (id.empty() || id == "0" || id.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string dir = joinPath(users, id);
      if (isDir(dir)) out.push_back(dir);
    }
  }
  return out;
}

bool steamRunning() {
#if defined(_WIN32)
  // RegGetValueW opens and closes the key itself; any type but a DWORD is refused.
  DWORD pid = 0, size = sizeof pid;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", L"pid", RRF_RT_REG_DWORD, nullptr, &pid,
                   &size) != ERROR_SUCCESS ||
      pid == 0)
    return false;
  // Steam leaves the value behind when it is ended from outside.
  unique_handle h(OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  return WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
#else
  for (const char* rel : {".steam/steam.pid", ".var/app/com.valvesoftware.Steam/.steam/steam.pid"}) {
    auto text = readFile(joinPath(home(), rel), 64);
    if (!text) continue;
    std::string t = trim(*text);
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) continue;
    long pid = std::stol(t);
    if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) return true;
  }
  return false;
#endif
}

namespace {

// An image that Steam shows under this name; png and jpg are the kinds it reads.
std::string artExtension(const std::string& path) {
  std::string ext = extension(path);
  if (ext == ".jpeg") ext = ".jpg";
  return ext == ".png" || ext == ".jpg" ? ext : std::string();
}

// Artwork is a few MB at most; anything larger is not an image for a library tile.
constexpr size_t kArtLimit = 32u << 20;

// Copies the plan's images for one shortcut into the account's grid folder; a missing or
// unfit image only means Steam shows its default there.
void copyArt(const steamPlan& p, const std::string& grid, uint32_t id, std::vector<sentence>& problems) {
  std::string n = std::to_string(id);
  const std::pair<const std::string*, std::string> slots[] = {{&p.art.grid, n + "p"},
                                                              {&p.art.wide, n},
                                                              {&p.art.hero, n + "_hero"},
                                                              {&p.art.logo, n + "_logo"},
                                                              {&p.art.icon, n + "_icon"}};
  for (auto& [rel, name] : slots) {
    if (rel->empty()) continue;
    std::string src = joinPath(p.project, *rel), ext = artExtension(src);
    if (ext.empty()) continue;
    auto data = readFile(src, kArtLimit);
    if (!data) continue;
    if (auto mk = makeDirs(grid); !mk) {
      problems.push_back(say("Could not write %s: %s", grid.c_str(), mk.error().text.c_str()));
      return;
    }
    std::string dst = joinPath(grid, name + ext);
    if (auto w = replaceFile(dst, *data); !w) {
      problems.push_back(say("Could not write %s: %s", dst.c_str(), w.error().text.c_str()));
      continue;
    }
    // The other kind under the same name would be the one Steam picks.
    std::error_code ec;
    std::filesystem::remove(nativePath(joinPath(grid, name + (ext == ".png" ? ".jpg" : ".png"))), ec);
  }
}

// Reads, rewrites and replaces one account's file.
bool rewrite(const std::string& account, const steamPlan& p, const std::vector<steamGame>& games,
             std::vector<sentence>& problems) {
  std::string config = joinPath(account, "config"), file = joinPath(config, "shortcuts.vdf");
  std::string old;
  bool had = true;
  if (auto text = readFile(file, kVdfLimit)) {
    old = std::move(*text);
  } else if (text.error().code == std::errc::no_such_file_or_directory) {
    had = false;
  } else {
    problems.push_back(
        say("%s could not be read (%s), so it was left as it was.", file.c_str(), text.error().text.c_str()));
    return false;
  }
  auto next = withShortcuts(old, p.exe, p.prefix, games);
  if (!next) {
    problems.push_back(
        say("%s could not be read (%s), so it was left as it was.", file.c_str(), next.error().text.c_str()));
    return false;
  }
  if (had && *next == old) return true;
  if (!had && games.empty()) return true;
  if (auto mk = makeDirs(config); !mk) {
    problems.push_back(say("Could not write %s: %s", file.c_str(), mk.error().text.c_str()));
    return false;
  }
  if (had)
    if (auto b = replaceFile(file + ".bak", old); !b) {
      problems.push_back(say("Could not write %s: %s", (file + ".bak").c_str(), b.error().text.c_str()));
      return false;
    }
  if (auto w = replaceFile(file, *next); !w) {
    problems.push_back(say("Could not write %s: %s", file.c_str(), w.error().text.c_str()));
    return false;
  }
  return true;
}

steamOutcome applyPlan(const steamPlan& p, const std::vector<steamGame>& games) {
  steamOutcome o;
  o.running = steamRunning();
  for (const std::string& account : p.accounts) {
    if (!rewrite(account, p, games, o.problems)) continue;
    o.accounts++;
    for (const steamGame& g : games)
      copyArt(p, joinPath(account, "config", "grid"), shortcutId(g.exe, g.name), o.problems);
  }
  return o;
}

}  // namespace

steamOutcome addToSteam(const steamPlan& p) { return applyPlan(p, steamGames(p)); }

steamOutcome removeFromSteam(const steamPlan& p) { return applyPlan(p, {}); }

sentence steamSentence(const steamOutcome& o, bool removing) {
  if (!o.problems.empty()) return o.problems.front();
  if (o.accounts == 0) return say("No Steam account was found: start Steam once and sign in.");
  if (o.running)
    return removing ? say("Steam is running: the game leaves Steam after Steam restarts.")
                    : say("Steam is running: the game shows in Steam after Steam restarts.");
  return removing ? say("Removed from Steam.") : say("Added to Steam.");
}
