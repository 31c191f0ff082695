// Decoding and encoding of the manifest and the state. Decoding never throws; only JSON
// that does not parse is an error.
#include "base/manifest.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <vector>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/fs.h"
#include "base/json.h"
#include "base/manifest_checks.h"
#include "base/portable.h"
#include "base/text.h"

// Turns launcher.json into a checked manifest, and a state file into a state and back. For a
// manifest the JSON is parsed, loosely typed fields are copied, decodeChecks reads the strict
// keys, and confined has the last word on repositories, folders, images and save patterns. State
// decoding overlays the struct it is given, so values already there survive an absent key, while
// encodeState writes its text by hand to fix the key order and layout. writeState and built
// connect that text to files, whose paths come from statePath.
std::vector<std::string> manifest::picked(const std::optional<std::vector<std::string>>& ticked) const {
  std::vector<std::string> ids;
  if (!ticked) return ids;
  for (auto& c : choices)
    for (auto& t : *ticked)
      if (t == c.id) {
        // Stopping at the first match lists an id once even when it was ticked twice.
        ids.push_back(c.id);
        break;
      }
  return ids;
}

// `get` converts one value and says whether to keep it. A rejected entry is skipped while its
// siblings stay: with a getter for texts, {"linux": "a", "windows": 3} yields linux alone.
template <class V, class F>
static void readMap(const json& obj, std::string_view key, std::map<std::string, V>& out, F get) {
  auto v = member(obj, key);
  if (!v || !v->is_object()) return;
  for (auto it = v->begin(); it != v->end(); ++it) {
    V val{};
    if (get(it.value(), val)) out[it.key()] = std::move(val);
  }
}

// A list of texts, or nothing when any element is not one.
static bool textList(const json& v, std::vector<std::string>& list) {
  if (!v.is_array()) return false;
  // On a false return `list` may already hold the earlier elements; readMap drops that value, and
  // another caller must do the same.
  for (auto& e : v)
    if (e.is_string())
      list.push_back(e.get<std::string>());
    else
      return false;
  return true;
}

// GitHub's rule for an owner's or a repository's name: letters, digits, ".", "-" and "_", at
// most 100 of them, and neither "." nor "..", which as folder names would climb the tree.
static bool githubName(std::string_view s) {
  if (s.empty() || s.size() > 100 || s == "." || s == "..") return false;
  for (char c : s)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '.' && c != '-' &&
        c != '_')
      return false;
  return true;
}

bool githubRepo(std::string_view repo) {
  // Splits at the first slash. A second one lands in the name part, where githubName refuses it,
  // so "a/b/c" fails.
  size_t slash = repo.find('/');
  return slash != std::string_view::npos && githubName(repo.substr(0, slash)) && githubName(repo.substr(slash + 1));
}

bool insideFolder(std::string_view rel) {
  if (rel.empty()) return true;  // the folder itself
  if (rel[0] == '/' || rel[0] == '\\') return false;
  // This also catches "C:file", which has no slash after the drive but still leaves the folder.
  if (rel.size() >= 2 && rel[1] == ':') return false;  // a Windows drive
  // Walks the elements between slashes of either kind: "a/../b" gives "a", "..", "b" and fails at
  // the second. Empty elements, from a doubled or trailing slash, pass; a lone "." does not, so
  // "./a" is refused.
  for (size_t i = 0; i <= rel.size();) {
    size_t j = rel.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = rel.size();
    std::string_view el = rel.substr(i, j - i);
    // Windows drops trailing dots and spaces, so ". ." and "..." are the folder above as well.
    if (!el.empty() && el.find_first_not_of(". ") == std::string_view::npos) return false;
    i = j + 1;
  }
  return true;
}

std::string savePatternRefusal(std::string_view p, bool windowsList) {
  // At most one known base is stripped and the remainder is judged as a relative path.
  // "%APPDATA%\Game\*.sav" in a Windows list leaves "Game\*.sav", whose folder part "Game" has no
  // wildcard, so it is accepted.
  std::string_view rest = p;
  for (std::string_view base : {"~/", "%APPDATA%\\", "%LOCALAPPDATA%\\"})
    if (rest.starts_with(base)) {
      if (base[0] == '%' && !windowsList) return "names a Windows folder in a list for another system";
      rest.remove_prefix(base.size());
      break;
    }
  if (rest.empty() || rest.find_first_not_of("/\\") == std::string_view::npos) return "names no file";
  // Runs after the base is gone, so it stops both an unknown base such as "%TEMP%\" and a second
  // one, as in "~/~/x".
  if (rest[0] == '~' || rest[0] == '%')
    return "must start with \"~/\", \"%APPDATA%\\\" or \"%LOCALAPPDATA%\\\" or be relative";
  if (!insideFolder(rest)) return "must stay inside its folder: no \"..\" and not absolute";
  size_t last = rest.find_last_of("/\\");
  if (last != std::string_view::npos && rest.substr(0, last).find_first_of("*?[") != std::string_view::npos)
    return "may use wildcards only in its last part";
  return {};
}

// The manifest when the paths it hands to the file system stay under the build root.
static Result<manifest> confined(manifest m) {
  auto notRepo = [](const std::string& field) {
    return fail(
        format("%s is not a GitHub repository: an owner and a name joined by \"/\", each of letters, "
               "digits, \".\", \"-\" and \"_\"",
               field.c_str()));
  };
  // A repository is required here and in each source, because githubRepo fails on an empty text.
  // insideFolder accepts one, so an absent "dir", "play" or image passes.
  if (!githubRepo(m.repo)) return notRepo("\"repo\"");
  for (size_t i = 0; i < m.sources.size(); i++) {
    if (!githubRepo(m.sources[i].repo)) return notRepo(format("the \"repo\" of source %zu", i + 1));
    if (!insideFolder(m.sources[i].dir))
      return fail(format("the \"dir\" of source %zu must stay inside the build folder", i + 1));
  }
  if (!insideFolder(m.play)) return fail("\"play\" must stay inside the project's folder");
  for (auto [key, path] : {std::pair{"grid", &m.art.grid},
                           {"wide", &m.art.wide},
                           {"hero", &m.art.hero},
                           {"logo", &m.art.logo},
                           {"icon", &m.art.icon}})
    if (!insideFolder(*path))
      return fail(format("the \"%s\" of \"steam\" \"art\" must stay inside the project's folder", key));
  // The "default" list may name Windows folders too, since perOS falls back to it on a system that
  // has no entry of its own.
  for (auto& [os, list] : m.saves)
    for (size_t i = 0; i < list.size(); i++)
      if (auto why = savePatternRefusal(list[i], os == "windows" || os == "default"); !why.empty())
        return fail(format("pattern %zu of \"saves\" (%s) %s", i + 1, os.c_str(), why.c_str()));
  return m;
}

Result<manifest> decodeManifest(std::string_view text) {
  auto j = parseJson(text);
  if (!j) return fail(j.error());
  manifest m;
  const json& o = *j;
  // Not an object: no field at all, and so no repository either.
  if (!o.is_object()) return confined(std::move(m));
  readText(o, "title", m.title);
  readText(o, "repo", m.repo);
  readText(o, "accent", m.accent);
  readText(o, "play", m.play);
  readMap(o, "note", m.note, [](const json& v, std::string& s) {
    if (!v.is_string()) return false;
    s = v.get<std::string>();
    return true;
  });
  readMap(o, "setup", m.setup, textList);
  readMap(o, "saves", m.saves, textList);
  if (auto g = member(o, "game"); g && g->is_object()) {
    readText(*g, "name", m.game.name);
    readTexts(*g, "files", m.game.files);
    readText(*g, "steam", m.game.steam);
    readTexts(*g, "registry", m.game.registry);
  }
  if (auto s = member(o, "sources"); s && s->is_array())
    for (auto& e : *s) {
      // Every element adds a source, so the position counted in confined's messages matches the
      // one in the JSON list.
      source src;
      readText(e, "repo", src.repo);
      readText(e, "ref", src.ref);
      readText(e, "dir", src.dir);
      m.sources.push_back(src);
    }
  if (auto c = member(o, "choices"); c && c->is_array())
    for (auto& e : *c) {
      choice ch;
      readText(e, "id", ch.id);
      readText(e, "label", ch.label);
      readText(e, "note", ch.note);
      m.choices.push_back(ch);
    }
  if (auto st = member(o, "steam"); st && st->is_object())
    if (auto art = member(*st, "art"); art && art->is_object()) {
      readText(*art, "grid", m.art.grid);
      readText(*art, "wide", m.art.wide);
      readText(*art, "hero", m.art.hero);
      readText(*art, "logo", m.art.logo);
      readText(*art, "icon", m.art.icon);
    }
  // The strict keys come before confined, so when both would refuse the manifest, the sentence
  // from decodeChecks is the one reported.
  if (auto st = decodeChecks(o, m); !st) return fail(st.error());
  return confined(std::move(m));
}

// Records of the wrong shape are dropped.
static std::vector<sourceRecord> readArchives(const json& a) {
  std::vector<sourceRecord> out;
  for (auto& e : a) {
    if (!e.is_object()) continue;
    sourceRecord r;
    readText(e, "repo", r.repo);
    readText(e, "ref", r.ref);
    readText(e, "sha256", r.sha256);
    readText(e, "url", r.url);
    // A size that is missing or not an integer leaves 0 and keeps the record.
    if (auto n = member(e, "size"); n && n->is_number_integer()) r.size = n->get<int64_t>();
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<builtRevision> withBuilt(std::vector<builtRevision> h, builtRevision b) {
  // Erasing before inserting moves a rebuilt revision to the front: c, b, a with a new b becomes
  // b, c, a. `h` is a copy, so the caller's list stays as it was.
  std::erase_if(h, [&](const builtRevision& o) { return o.revision == b.revision; });
  h.insert(h.begin(), std::move(b));
  if (h.size() > kHistoryLength) h.resize(kHistoryLength);
  return h;
}

const builtRevision* previousBuilt(const state& s, const std::string& current) {
  // The history runs newest first, so the first entry that differs is the answer. The pointer
  // refers into `s.history` and holds only while that list is unchanged.
  for (auto& b : s.history)
    if (b.revision != current) return &b;
  return nullptr;
}

Status decodeState(std::string_view text, state& into) {
  auto j = parseJson(text);
  if (!j) return fail(j.error());
  const json& o = *j;
  // Valid JSON that is not an object counts as success and leaves `into` untouched.
  if (!o.is_object()) return {};
  readText(o, "root", into.root);
  readText(o, "game", into.game);
  readText(o, "built", into.built);
  // Null clears the choice and a list of texts replaces it; a list with any other element, or a
  // value of another type, leaves the old choice in place.
  if (auto p = member(o, "picked")) {
    if (p->is_null())
      into.picked.reset();
    else if (p->is_array()) {
      std::vector<std::string> ids;
      bool ok = true;
      // Once `ok` turns false it stays false; the empty texts pushed from then on are fillers that
      // go away with `ids`.
      for (auto& e : *p) ok = ok && e.is_string(), ids.push_back(ok ? e.get<std::string>() : "");
      if (ok) into.picked = std::move(ids);
    }
  }
  if (auto a = member(o, "archives"); a && a->is_array()) into.archives = readArchives(*a);
  if (auto h = member(o, "history"); h && h->is_array()) {
    into.history.clear();
    for (auto& e : *h) {
      // The file lists the newest build first, so entries past the limit are the oldest. An entry
      // dropped for its shape or for lacking a revision takes none of the places.
      if (!e.is_object() || into.history.size() == kHistoryLength) continue;
      builtRevision b;
      readText(e, "revision", b.revision);
      readText(e, "tag", b.tag);
      readText(e, "built_at", b.builtAt);
      if (auto a = member(e, "archives"); a && a->is_array()) b.archives = readArchives(*a);
      if (!b.revision.empty()) into.history.push_back(std::move(b));
    }
  }
  return {};
}

// By default the JSON library throws when dumping text that is not valid UTF-8. With `replace`
// such bytes become U+FFFD, so the state can still be written, though that text reads back
// changed.
static std::string quoted(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

// The archive records as a JSON array, its lines indented by `in`.
static std::string archivesText(const std::vector<sourceRecord>& a, const std::string& in) {
  // `in` is the indent of the line holding the key: the opening bracket follows the key directly,
  // and the closing one lines up with that line.
  if (a.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < a.size(); i++) {
    const sourceRecord& r = a[i];
    out += in + "  {\n" + in + "    \"repo\": " + quoted(r.repo) + ",\n" + in + "    \"ref\": " + quoted(r.ref) +
           ",\n" + in + "    \"sha256\": " + quoted(r.sha256) + ",\n" + in + "    \"size\": " + std::to_string(r.size) +
           ",\n" + in + "    \"url\": " + quoted(r.url) + "\n" + in + "  }" + (i + 1 < a.size() ? ",\n" : "\n");
  }
  return out + in + "]";
}

std::string encodeState(const state& s) {
  std::string out = "{\n";
  out += "  \"root\": " + quoted(s.root) + ",\n";
  out += "  \"game\": " + quoted(s.game) + ",\n";
  out += "  \"built\": " + quoted(s.built) + ",\n";
  out += "  \"picked\": ";
  // Null and [] stay distinct because decodeState reads them back as different values: no choice
  // recorded, and a choice of nothing.
  if (!s.picked)
    out += "null";
  else if (s.picked->empty())
    out += "[]";
  else {
    out += "[\n";
    for (size_t i = 0; i < s.picked->size(); i++)
      out += "    " + quoted((*s.picked)[i]) + (i + 1 < s.picked->size() ? ",\n" : "\n");
    out += "  ]";
  }
  // "picked" ends without a comma, so each optional key brings its own in front. Either can then
  // be left out without spoiling the JSON.
  if (!s.archives.empty()) out += ",\n  \"archives\": " + archivesText(s.archives, "  ");
  for (size_t i = 0; i < s.history.size(); i++) {
    const builtRevision& b = s.history[i];
    // The first entry opens the list and the last closes it, so an empty history writes not even
    // the key.
    out += i == 0 ? ",\n  \"history\": [\n" : ",\n";
    out += "    {\n      \"revision\": " + quoted(b.revision) + ",\n      \"tag\": " + quoted(b.tag) +
           ",\n      \"built_at\": " + quoted(b.builtAt) +
           ",\n      \"archives\": " + archivesText(b.archives, "      ") + "\n    }";
    if (i + 1 == s.history.size()) out += "\n  ]";
  }
  out += "\n}";
  return out;
}

std::optional<uint32_t> parseAccent(std::string_view a) {
  if (!a.empty() && a[0] == '#') a.remove_prefix(1);
  if (a.empty()) return std::nullopt;
  // `v` is at most 0xffffffff before each step, so 64 bits hold v * 16 + d and the limit can be
  // tested afterwards. The digits form one plain number: "#1a" goes 1, then 1 * 16 + 10 = 26.
  uint64_t v = 0;
  for (char c : a) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c == '_')
      return std::nullopt;
    else
      return std::nullopt;
    v = v * 16 + d;
    if (v > 0xffffffffULL) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

std::string statePath(const std::string& name, bool fallback) {
  std::string dir = launcherDir();
  if (dir.empty() && fallback) dir = joinPath(home(), "corvane-launcher");
  // Without a home, from the working folder of the start, not of whatever asks later.
  return absolutePath(joinPath(dir, name + ".json"));
}

Status writeState(const std::string& path, const state& s) {
  // The folder may not exist before the first save; if it cannot be made, the old state file is
  // left alone.
  if (auto r = makeDirs(dirName(path), 0755); !r) return r;
  return replaceFile(path, encodeState(s));
}

// Trailing slashes go first, but the last character is kept: "a/b//" gives "b", and "//" ends as
// "/".
std::string repoName(std::string_view repo) {
  while (repo.size() > 1 && repo.back() == '/') repo.remove_suffix(1);
  if (repo.empty()) return ".";
  if (repo == "/") return "/";
  if (auto p = repo.rfind('/'); p != std::string_view::npos) return std::string(repo.substr(p + 1));
  return std::string(repo);
}

std::string manifest::name() const { return repoName(repo); }

bool built(const std::string& repo) {
  // A file that cannot be read or parsed answers false, just like one with no build. Only the last
  // element of `repo` picks the file, so "a/x" and "b/x" look at the same one.
  auto text = readFile(statePath(repoName(repo), false), kStateLimit);
  if (!text) return false;
  state s;
  if (!decodeState(*text, s)) return false;
  return !s.built.empty();
}
