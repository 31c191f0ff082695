// Strict reading of the manifest's check keys: each value is either exactly of its form or
// the whole manifest is refused with a sentence that names where it went wrong.
#include "base/manifest_checks.h"

#include <cstdint>

#include "base/text.h"

namespace {

// Reads the known copies of the game, the needed commands and their hints, the path rules and the
// extra megabytes into a manifest, stopping at the first bad value. An absent key is no error and
// leaves its field as it was. A reader that fails may already have stored earlier entries, so the
// manifest must be dropped on an error, as decodeManifest does. Positions in the messages count
// from 1, and text quoted from the manifest goes through bounded first.
bool hex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
  return true;
}

// A file of the game folder named plainly: inside it, no alternatives, no pattern.
bool plainFile(std::string_view f) {
  // The empty test is needed because insideFolder takes an empty path as the folder itself.
  // Subfolders are allowed: "data/a.bin" passes, "a.bin|b.bin" does not.
  return !f.empty() && insideFolder(f) && f.find_first_of("|*?[") == std::string_view::npos;
}

Status readKnown(const json& game, std::vector<knownCopy>& out) {
  const json* k = member(game, "known");
  if (!k) return {};
  if (!k->is_array())
    return fail("\"known\" in \"game\" must be a list of copies, each with a \"name\" and its \"files\"");
  for (size_t i = 0; i < k->size(); i++) {
    const json& e = (*k)[i];
    knownCopy c;
    const json* name = member(e, "name");
    if (!name || !name->is_string() || name->get<std::string>().empty())
      return fail(format("copy %zu of \"known\" needs a \"name\"", i + 1));
    c.name = name->get<std::string>();
    const json* files = member(e, "files");
    if (!files || !files->is_object() || files->empty())
      return fail(format("copy %zu of \"known\" needs \"files\": file names, each with its SHA-256", i + 1));
    for (auto it = files->begin(); it != files->end(); ++it) {
      if (!plainFile(it.key()))
        return fail(format("the file \"%s\" of copy %zu of \"known\" must be a plain name inside the game folder",
                           bounded(it.key()).c_str(), i + 1));
      if (!it.value().is_string() || !hex64(it.value().get<std::string>()))
        return fail(format("the SHA-256 of \"%s\" in copy %zu of \"known\" must be 64 hexadecimal digits",
                           bounded(it.key()).c_str(), i + 1));
      // hex64 takes digits of either case; lowering them here keeps the one form that knownCopy
      // promises.
      c.files.emplace_back(it.key(), lower(it.value().get<std::string>()));
    }
    out.push_back(std::move(c));
  }
  return {};
}

Status readNeeds(const json& o, manifest& m) {
  if (const json* n = member(o, "needs")) {
    const char* form = "\"needs\" must give each system a list of command names";
    if (!n->is_object()) return fail(form);
    for (auto it = n->begin(); it != n->end(); ++it) {
      if (!it.value().is_array()) return fail(form);
      // An empty list is accepted and stored, so perOS finds that system's entry and does not fall
      // back to "default". An empty command name is refused.
      std::vector<std::string> cmds;
      for (auto& c : it.value()) {
        if (!c.is_string() || c.get<std::string>().empty()) return fail(form);
        std::string s = c.get<std::string>();
        // Looked up on PATH as the setup would: a folder in the name has no PATH to be on.
        if (s.find_first_of("/\\") != std::string::npos)
          return fail(format("\"needs\" of %s: \"%s\" must be a command's name, without a folder",
                             bounded(it.key()).c_str(), bounded(s).c_str()));
        cmds.push_back(std::move(s));
      }
      m.needs[it.key()] = std::move(cmds);
    }
  }
  if (const json* h = member(o, "needs_hint")) {
    const char* form = "\"needs_hint\" must give each system a text";
    if (!h->is_object()) return fail(form);
    for (auto it = h->begin(); it != h->end(); ++it) {
      if (!it.value().is_string()) return fail(form);
      m.needsHint[it.key()] = it.value().get<std::string>();
    }
  }
  return {};
}

Status readPaths(const json& o, std::vector<pathRule>& out) {
  const json* p = member(o, "paths");
  if (!p) return {};
  const char* form = "\"paths\" must be a list of \"ascii\" and \"no-spaces\"";
  if (!p->is_array()) return fail(form);
  // Matching is exact, so "ASCII" is refused, and a rule written twice is stored twice.
  for (auto& e : *p) {
    if (!e.is_string()) return fail(form);
    std::string v = e.get<std::string>();
    if (v == "ascii")
      out.push_back(pathRule::ascii);
    else if (v == "no-spaces")
      out.push_back(pathRule::noSpaces);
    else
      return fail(format("\"paths\" holds \"%s\", which is neither \"ascii\" nor \"no-spaces\"", bounded(v).c_str()));
  }
  return {};
}

// A megabyte count that stays far from overflowing once turned into bytes (2^40 MB is an exabyte).
constexpr int64_t kMostMb = int64_t(1) << 40;

Status readNeedsMb(const json& o, int64_t& out) {
  const json* n = member(o, "needs_mb");
  if (!n) return {};
  // The unsigned test comes first because a value above the signed range would not survive
  // get<int64_t>. A number with a fraction part, even 5.0, is neither kind and is refused.
  bool whole = n->is_number_unsigned() || (n->is_number_integer() && n->get<int64_t>() >= 0);
  // `whole` guards the conversion, which would throw on a text. Comparing as unsigned keeps a huge
  // value from turning negative and slipping under the limit; 2^40 itself is still accepted.
  if (!whole || n->get<uint64_t>() > uint64_t(kMostMb))
    return fail(format("\"needs_mb\" must be a whole number of megabytes from 0 to %lld", (long long)kMostMb));
  out = n->get<int64_t>();
  return {};
}

}  // namespace

Status decodeChecks(const json& o, manifest& m) {
  // A "game" that is not an object is passed over here, as decodeManifest does for its other
  // fields.
  if (const json* g = member(o, "game"); g && g->is_object())
    if (auto st = readKnown(*g, m.game.known); !st) return st;
  if (auto st = readNeeds(o, m); !st) return st;
  if (auto st = readPaths(o, m.paths); !st) return st;
  return readNeedsMb(o, m.needsMb);
}
