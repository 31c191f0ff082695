// The manifest and state formats: tolerant decoding, the strict check keys, the state file's
// exact bytes, and a replace that never leaves a cut file behind.
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <span>

#include "base/fs.h"
#include "base/json.h"
#include "base/manifest.h"

// Feeds JSON text to decodeManifest and decodeState and compares the decoded fields, the refusal
// sentences and the encoded bytes with literals. The manifest tests pin two behaviours: many keys
// of the wrong type quietly keep their defaults, while bad repositories, paths, save patterns and
// check keys refuse the manifest with an exact sentence. Two large tables of such verdicts run
// through expectVerdicts. The state tests encode, decode again into an existing state and compare,
// then save to a real folder with writeState, and end with the history of built revisions. Each
// test builds its own values, so they can run in any order.
TEST(Manifest, KeysIgnoreCaseAndWrongTypesKeepDefaults) {
  auto m = decodeManifest(R"({"Title": "T", "REPO": "o/p", "accent": 12, "extra": [1],
    "game": {"Name": "G", "files": ["a.zip", 3], "steam": "S"},
    "setup": {"default": ["bash", "x.sh"], "windows": "not a list"},
    "choices": [{"id": "a", "label": "A"}, {"ID": "b", "note": "n"}],
    "sources": [{"repo": "o/x", "ref": "main", "dir": "x"}], "play": "*.sh"})");
  // The streamed text is evaluated only when the assertion fails, so error() is read only from a
  // result that holds an error.
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(m->title, "T");
  EXPECT_EQ(m->repo, "o/p");
  // The number 12 is no text, so the field stays empty and the rest of the manifest is still
  // decoded.
  EXPECT_EQ(m->accent, "");
  EXPECT_EQ(m->game.name, "G");
  EXPECT_TRUE(m->game.files.empty());  // one element of the wrong type spoils the list
  // Decoding goes on after the spoiled list: the key behind it is still read.
  EXPECT_EQ(m->game.steam, "S");
  // Only "default" is kept. The text given for "windows" is no list, so that system gets no entry,
  // where an empty one would make the size 2.
  EXPECT_EQ(m->setup.size(), 1u);
  ASSERT_EQ(m->choices.size(), 2u);
  // The second choice spells its key "ID", so case is ignored inside list elements too, not only
  // at the top level.
  EXPECT_EQ(m->choices[1].id, "b");
  EXPECT_EQ(m->sources[0].ref, "main");
  // The title is "T" and the game's name is "G", yet name() gives "p": it comes from the last part
  // of "o/p".
  EXPECT_EQ(m->name(), "p");
}

TEST(Manifest, SteamArt) {
  // "Steam" and "Art" are capitalised to show that nested keys ignore case as well. The key
  // "other" is unknown and must not make the manifest fail.
  auto m = decodeManifest(R"({"repo": "o/p", "Steam": {"Art": {"grid": "a/g.png", "wide": "a/w.png", "hero": "a/h.jpg",
                              "logo": "a/l.png", "icon": "a/i.png", "other": "x"}}})");
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(m->art.grid, "a/g.png");
  EXPECT_EQ(m->art.wide, "a/w.png");
  EXPECT_EQ(m->art.hero, "a/h.jpg");
  EXPECT_EQ(m->art.logo, "a/l.png");
  EXPECT_EQ(m->art.icon, "a/i.png");
  auto none = decodeManifest(R"({"repo": "o/p", "game": {"steam": "Tidewright"}})");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->art.grid, "");  // the game's Steam folder is another key
}

TEST(Manifest, MalformedJsonIsAnError) {
  // The text stops where a value must follow. Unlike a value of the wrong type, this cannot be
  // parsed at all, so there are no defaults to fall back on.
  auto m = decodeManifest("{\"title\": ");
  // Ends the test here if a manifest came back, because error() below may be read only from a
  // failed result.
  ASSERT_FALSE(m);
  EXPECT_FALSE(m.error().text.empty());
}

// A manifest decoded, with the sentence it is refused with (empty: accepted).
struct manifestRow {
  std::string json, want;
};
// Compares whole sentences, not fragments, so rewording a refusal means changing the tables too. A
// row that is wrongly accepted ends this helper through ASSERT_FALSE and leaves the rows after it
// unchecked; the other mismatches are reported and the loop goes on.
static void expectVerdicts(std::span<const manifestRow> rows) {
  for (auto& r : rows) {
    // Adds the row's JSON to each failure inside the loop, since the line number alone would not
    // tell which row failed.
    SCOPED_TRACE(r.json);
    auto m = decodeManifest(r.json);
    if (r.want.empty()) {
      EXPECT_TRUE(m) << m.error().text;
    } else {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error().text, r.want);
    }
  }
}

// A manifest whose repository, source folders or play pattern would reach outside the build
// folder is refused whole, with a sentence that names the field.
TEST(Manifest, PathsThatLeaveTheBuildFolderAreRefused) {
  // Only the tail of the sentence. The subject goes in front of it: the manifest's own "repo", or
  // the "repo" of a source, with sources counted from 1.
  const std::string repoRule =
      " is not a GitHub repository: an owner and a name joined by \"/\", each of letters, digits, \".\", \"-\" "
      "and \"_\"";
  const std::string repo = "\"repo\"" + repoRule, source2 = "the \"repo\" of source 2" + repoRule;
  const std::string dir1 = "the \"dir\" of source 1 must stay inside the build folder";
  const std::string play = "\"play\" must stay inside the project's folder";
  // Puts the tested fields behind a valid repository, so the verdict can come only from those
  // fields.
  auto with = [](const std::string& fields) { return "{\"repo\": \"o/p\", " + fields + "}"; };
  // Pastes both values into the JSON unescaped, so a row must write its backslashes already
  // doubled: C:\\X in the raw string reaches the check as C:\X.
  auto src = [](const std::string& repo, const std::string& dir) {
    return "{\"repo\": \"o/p\", \"sources\": [{\"repo\": \"" + repo + "\", \"ref\": \"main\", \"dir\": \"" + dir +
           "\"}]}";
  };
  // Drive letters, backslashes and server paths are refused on each system the test runs on, as no
  // row depends on the platform. A repository name may have 100 characters, and 101 are refused.
  // "..." is accepted as a repository name but refused as a source's folder, and so is ".." with a
  // space behind it. A JSON text or list in place of the object gets the sentence for a missing
  // repository.
  manifestRow rows[] = {
      {R"({"repo": "evil/.."})", repo},
      {R"({"repo": "../p"})", repo},
      {R"({"repo": "./p"})", repo},
      {R"({"repo": "o/."})", repo},
      {R"({"repo": "o/p/q"})", repo},
      {R"({"repo": "o/p/"})", repo},
      {R"({"repo": "/p"})", repo},
      {R"({"repo": "o/"})", repo},
      {R"({"repo": "p"})", repo},
      {R"({"repo": "o\\p"})", repo},
      {R"({"repo": "o/p q"})", repo},
      {R"({"repo": "o/pé"})", repo},
      {R"({"title": "no repository"})", repo},
      {R"("a text, not an object")", repo},
      {"[]", repo},
      {"{\"repo\": \"o/" + std::string(101, 'x') + "\"}", repo},
      {"{\"repo\": \"o/" + std::string(100, 'x') + "\"}", ""},
      {R"({"repo": "Some.Owner-1/re_po.v2"})", ""},
      {R"({"repo": "o/..."})", ""},  // GitHub allows it, and it names a folder of its own
      {src("o/x", "../../X"), dir1},
      {src("o/x", "deps/../../X"), dir1},
      {src("o/x", "/tmp/X"), dir1},
      {src("o/x", R"(\\\\server\\share)"), dir1},  // JSON escapes: \\server\share
      {src("o/x", R"(C:\\X)"), dir1},
      {src("o/x", "c:X"), dir1},
      {src("o/x", R"(deps\\..\\..\\X)"), dir1},
      {src("o/x", ".. "), dir1},
      {src("o/x", "..."), dir1},
      {src("o/x", "."), dir1},
      {src("o/x", ""), ""},  // the build folder itself
      {src("o/x", "deps/x"), ""},
      {src("o/x", "deps/.x"), ""},
      {src("o/x", "x..y"), ""},
      {src("o/..", "x"), "the \"repo\" of source 1" + repoRule},
      {"{\"repo\": \"o/p\", \"sources\": [{\"repo\": \"o/x\", \"dir\": \"x\"}, {\"repo\": \"o\", \"dir\": \"y\"}]}",
       source2},
      {with(R"("play": "../../../usr/bin/*.sh")"), play},
      {with(R"("play": "/usr/bin/*.sh")"), play},
      {with(R"("play": "bin/../../*.sh")"), play},
      {with(R"("play": "..\\*.cmd")"), play},
      {with(R"("play": "D:\\Games\\*.cmd")"), play},
      {with(R"("play": "[Tt]idewright*")"), ""},
      {with(R"("play": "bin/*.sh")"), ""},
      {with(R"("play": "")"), ""},  // no pattern: nothing is a launcher
      {with(R"("steam": {"art": {"hero": "../../.ssh/id_rsa"}})"),
       "the \"hero\" of \"steam\" \"art\" must stay inside the project's folder"},
      {with(R"("steam": {"art": {"icon": "/etc/passwd"}})"),
       "the \"icon\" of \"steam\" \"art\" must stay inside the project's folder"},
      {with(R"("steam": {"art": {"grid": "art/grid.png", "wide": "art\\wide.jpg"}})"), ""},
      {with(R"("steam": "not an object")"), ""},
  };
  expectVerdicts(rows);
}

// Save patterns: relative to the project's folder, under the home, or (in lists Windows reads)
// under the two application-data folders; anything that climbs out, is absolute otherwise or
// has a wildcard above its last part is refused with a sentence naming the pattern.
TEST(Manifest, SavePatterns) {
  // These four are sentence tails; the loop below puts the pattern's number and its system in
  // front. Two rows write their tail, "names no file", in place.
  const std::string climbs = "must stay inside its folder: no \"..\" and not absolute";
  const std::string prefix = "must start with \"~/\", \"%APPDATA%\\\" or \"%LOCALAPPDATA%\\\" or be relative";
  const std::string wild = "may use wildcards only in its last part";
  const std::string winOnly = "names a Windows folder in a list for another system";
  // Patterns are plain C++ strings here, as the loop does the JSON escaping. Near misses get
  // different sentences: "~" lacks the slash and fails on its prefix, while "~/" has a valid
  // prefix but nothing behind it. "%APPDATA%/Tide/x" fails because the prefix needs a backslash.
  // In "~//etc/passwd" the part after "~/" starts with a slash itself, so it counts as absolute.
  struct row {
    std::string os, pattern, want;  // want empty: accepted
  } rows[] = {
      {"default", "saves/*.sav", ""},
      {"default", "profile.cfg", ""},
      {"default", "saves", ""},  // a folder, with all it holds
      {"default", "~/.local/share/tide/*", ""},
      {"linux", "~/.tide/profile.cfg", ""},
      {"windows", "%APPDATA%\\Tide\\*.sav", ""},
      {"windows", "%LOCALAPPDATA%\\Tide\\saves", ""},
      {"default", "%APPDATA%\\Tide\\*.sav", ""},  // the default list serves Windows too
      {"linux", "%APPDATA%\\Tide\\*.sav", winOnly},
      {"darwin", "%LOCALAPPDATA%\\x", winOnly},
      {"default", "%APPDATA%/Tide/x", prefix},
      {"default", "%HOME%\\x", prefix},
      {"default", "~root/x", prefix},
      {"default", "~", prefix},
      {"default", "~/", "names no file"},
      {"default", "", "names no file"},
      {"default", "../saves/*", climbs},
      {"default", "saves/../../x", climbs},
      {"default", "~/../other/x", climbs},
      {"windows", "%APPDATA%\\..\\x", climbs},
      {"default", "/home/me/x", climbs},
      {"default", "C:\\Users\\x", climbs},
      {"default", "c:x", climbs},
      {"default", "\\\\server\\share\\x", climbs},
      {"default", "~//etc/passwd", climbs},
      {"default", "saves/*/slot.sav", wild},
      {"default", "sa?es/slot.sav", wild},
      {"default", "~/.[Tt]ide/x", wild},
      {"windows", "%APPDATA%\\T*\\x", wild},
  };
  for (auto& r : rows) {
    // A valid "ok.sav" stands first, so the tested pattern is number 2 and a wrong count in the
    // sentence would show. dump() quotes and escapes the pattern.
    std::string doc =
        "{\"repo\": \"o/p\", \"saves\": {\"" + r.os + "\": [\"ok.sav\", " + json(r.pattern).dump() + "]}}";
    SCOPED_TRACE(doc);
    auto m = decodeManifest(doc);
    if (r.want.empty()) {
      ASSERT_TRUE(m) << m.error().text;
      // The accepted pattern is kept as written: "~/" and "%APPDATA%\" are not expanded while
      // decoding.
      EXPECT_EQ(m->saves.at(r.os), (std::vector<std::string>{"ok.sav", r.pattern}));
    } else {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error().text, "pattern 2 of \"saves\" (" + r.os + ") " + r.want);
    }
  }
  // No key, or one of the wrong type: no saves, as before.
  for (std::string doc : {R"({"repo": "o/p"})", R"({"repo": "o/p", "saves": "saves/*"})"}) {
    // A "saves" value that is no object is ignored, whereas one bad pattern inside a proper list
    // refuses the whole manifest.
    auto m = decodeManifest(doc);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->saves.empty());
  }
}

TEST(Manifest, NameAndPickedAndPerOS) {
  // One trailing slash does not hide the name: "owner/project/" still gives "project". The result
  // is never empty here: an empty repository gives "." and one of slashes alone gives "/".
  struct row {
    const char* repo;
    const char* name;
  } rows[] = {
      {"owner/project", "project"}, {"owner/project/", "project"}, {"project", "project"}, {"", "."}, {"//", "/"}};
  for (auto& r : rows) EXPECT_EQ(repoName(r.repo), r.name) << r.repo;
  manifest m;
  m.choices = {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}};
  // The result follows the order of the choices, not of the request: "c", "zz", "a" comes back as
  // "a", "c". An id that no choice has is left out.
  EXPECT_EQ(m.picked(std::vector<std::string>{"c", "zz", "a"}), (std::vector<std::string>{"a", "c"}));
  // With no selection given, nothing counts as picked; the choices are not all switched on.
  EXPECT_TRUE(m.picked(std::nullopt).empty());
  std::map<std::string, std::string> note{{"default", "d"}, {"windows", "w"}};
  // The running system's own key wins over "default", which serves the systems without a key.
  EXPECT_EQ(perOS(note), windows ? "w" : "d");
  // With neither the system's key nor "default" the result is an empty text, not an error.
  EXPECT_EQ(perOS(std::map<std::string, std::string>{{"plan9", "x"}}), "");
}

TEST(Manifest, Accent) {
  // The digits are read as one hexadecimal number after an optional "#". "#fff" therefore gives
  // 0xfff and is not widened to 0xffffff. Eight digits still fit 32 bits; nine are refused, and so
  // is a "#" without digits.
  struct row {
    const char* in;
    std::optional<uint32_t> want;
  } rows[] = {{"d0342c", 0xd0342c},        {"#d0342c", 0xd0342c},   {"#fff", 0xfff},
              {"", std::nullopt},          {"#", std::nullopt},     {"zz", std::nullopt},
              {"123456789", std::nullopt}, {"ffffffff", 0xffffffff}};
  for (auto& r : rows) EXPECT_EQ(parseAccent(r.in), r.want) << r.in;
}

TEST(State, DecodeKeepsDefaultsForWrongTypes) {
  // The values fill root, game, built, picked, archives and history in that order. Root is set
  // beforehand because decoding writes into this state, and what it cannot read must stay.
  state s{"/builds/default", "", "", std::nullopt, {}, {}};
  ASSERT_TRUE(decodeState(R"({"GAME": "/g", "root": 5, "picked": ["a", "b"]})", s));
  EXPECT_EQ(s.root, "/builds/default");
  EXPECT_EQ(s.game, "/g");
  EXPECT_EQ(s.picked, (std::vector<std::string>{"a", "b"}));
  // Text that is no JSON returns false and leaves the game folder from the call before in place.
  EXPECT_FALSE(decodeState("not json", s));
  EXPECT_EQ(s.game, "/g");
}

TEST(State, ExactBytes) {
  // The game folder holds a backslash and quotes so that the expected bytes also cover escaping.
  state s{"/r", "C:\\g \"x\"", "abc", std::nullopt, {}, {}};
  // Two spaces of indent and no newline at the end. The empty archives and history are left out,
  // while "picked" is written even when unset, as null.
  EXPECT_EQ(encodeState(s),
            "{\n  \"root\": \"/r\",\n  \"game\": \"C:\\\\g \\\"x\\\"\",\n  \"built\": \"abc\",\n  \"picked\": null\n}");
  // An empty selection is written as [] and an unset one as null, so the file keeps "picked
  // nothing" apart from "never picked".
  s.picked = std::vector<std::string>{};
  // The closing brace in the searched text also shows that no key follows "picked" here.
  EXPECT_NE(encodeState(s).find("\"picked\": []\n}"), std::string::npos);
  s.picked = std::vector<std::string>{"a", "b"};
  EXPECT_NE(encodeState(s).find("\"picked\": [\n    \"a\",\n    \"b\"\n  ]\n}"), std::string::npos);
  state back;
  ASSERT_TRUE(decodeState(encodeState(s), back));
  EXPECT_EQ(back.game, s.game);
  EXPECT_EQ(back.picked, s.picked);
}

TEST(State, ArchivesFollowTheFourKeys) {
  // In the braces a record's url comes before its size, but in the file "size" comes before "url".
  // The second record has no digest, address or size, to show that empty values are written and
  // not skipped.
  state s{"/r",
          "/g",
          "v1",
          std::nullopt,
          {{"o/a", "v1", std::string(64, 'a'), "http://h/a.zip", 12}, {"o/b", "main", "", "", 0}},
          {}};
  std::string text = encodeState(s);
  EXPECT_EQ(
      text,
      "{\n  \"root\": \"/r\",\n  \"game\": \"/g\",\n  \"built\": \"v1\",\n  \"picked\": null,\n"
      "  \"archives\": [\n    {\n      \"repo\": \"o/a\",\n      \"ref\": \"v1\",\n      \"sha256\": \"" +
          std::string(64, 'a') +
          "\",\n      \"size\": 12,\n      \"url\": \"http://h/a.zip\"\n    },\n"
          "    {\n      \"repo\": \"o/b\",\n      \"ref\": \"main\",\n      \"sha256\": \"\",\n      \"size\": 0,\n"
          "      \"url\": \"\"\n    }\n  ]\n}");
  state back;
  ASSERT_TRUE(decodeState(text, back));
  EXPECT_EQ(back.archives, s.archives);
  EXPECT_EQ(back.built, "v1");

  // A record of the wrong shape is dropped; a key of the wrong type keeps what was there.
  ASSERT_TRUE(decodeState(R"({"archives": [5, {"repo": "o/c", "size": "x"}]})", back));
  // The bare 5 is dropped. The object stays although its size is a text: only that field falls
  // back to 0. The two records decoded before are replaced, not added to.
  EXPECT_EQ(back.archives, (std::vector<sourceRecord>{{"o/c", "", "", "", 0}}));
  ASSERT_TRUE(decodeState(R"({"archives": "none"})", back));
  // The one record is left from the previous call, as a text in place of the list changes nothing.
  EXPECT_EQ(back.archives.size(), 1u);
}

TEST(State, WriteReplacesWholeAndLeavesNoTemporary) {
  // mkdtemp writes the chosen name over the X characters, so this must be an array that can be
  // changed, not a pointer to a literal.
  char tmpl[] = "/tmp/corvane-state-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // Neither "cfg" nor the folder in it exists yet, so the first writeState has to create both.
  std::string p = dir + "/cfg/corvane-launcher/p.json";
  ASSERT_TRUE(writeState(p, state{"/a", "", "", std::nullopt, {}, {}}));
  // The second save meets an existing file, and the comparison below expects the second state
  // alone.
  ASSERT_TRUE(writeState(p, state{"/b", "/g", "x", std::vector<std::string>{"c"}, {}, {}}));
  auto text = readFile(p);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, encodeState(state{"/b", "/g", "x", std::vector<std::string>{"c"}, {}, {}}));
  // The listing would also show a temporary file left beside the target by either save.
  EXPECT_EQ(listDir(dir + "/cfg/corvane-launcher"), std::vector<std::string>{"p.json"});
#if !defined(_WIN32)  // Windows has no modes, and refuses to replace a file that is open
  // The word struct is needed: the function stat has the same name and would hide the type.
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat((dir + "/cfg/corvane-launcher").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The old file is replaced, never rewritten in place: a reader that opened it before the
  // save still reads it whole, which a truncating write would have cut.
  std::ifstream before(p, std::ios::binary);
  ASSERT_TRUE(writeState(p, state{"/c", "", "", std::nullopt, {}, {}}));
  // Nothing is read from the stream until the save is done, so the old text must still be
  // reachable through the file opened before.
  std::string old((std::istreambuf_iterator<char>(before)), {});
  EXPECT_EQ(old, *text);
#else
  // The same save with no reader open, so the final comparison holds for both branches.
  ASSERT_TRUE(writeState(p, state{"/c", "", "", std::nullopt, {}, {}}));
#endif
  EXPECT_EQ(*readFile(p), encodeState(state{"/c", "", "", std::nullopt, {}, {}}));
  std::filesystem::remove_all(dir);
}

// The keys of the checks before a build: what each reads, and a bad value of any of them
// refusing the manifest with a sentence that names it, while a manifest without them reads as
// before.
namespace {

// Both have 64 hexadecimal digits. The second mixes upper and lower case so that a digest kept as
// written can be told from a lower-cased one.
const std::string sumA(64, 'a'), sumB = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCDEF";

std::string withFields(const std::string& fields) { return "{\"repo\": \"o/p\", " + fields + "}"; }
// Takes the JSON for "known" and puts it beside a valid "files" list, so a refusal can come only
// from "known".
std::string known(const std::string& list) {
  return withFields("\"game\": {\"files\": [\"data.pak\"], \"known\": " + list + "}");
}

TEST(ManifestChecks, WhatTheKeysRead) {
  // The raw string is closed and reopened around each digest. "KNOWN" and "Needs_Hint" are spelt
  // with capitals to show that these strict keys ignore case too.
  auto m = decodeManifest(withFields(R"("game": {"KNOWN": [{"name": "USA 1.0", "files": {"data.pak": ")" + sumB +
                                     R"(", "sub/x.bin": ")" + sumA +
                                     R"("}}, {"name": "EU 1.1", "files": {"data.pak": ")" + sumA + R"("}}]},
      "needs": {"default": ["cmake", "ninja"], "windows": []}, "Needs_Hint": {"default": "sudo apt install cmake"},
      "paths": ["no-spaces", "ascii"], "needs_mb": 2048)"));
  ASSERT_TRUE(m) << m.error().text;
  ASSERT_EQ(m->game.known.size(), 2u);
  EXPECT_EQ(m->game.known[0].name, "USA 1.0");
  // In manifest order, the digest lower-cased.
  std::vector<std::pair<std::string, std::string>> files{
      {"data.pak", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}, {"sub/x.bin", sumA}};
  EXPECT_EQ(m->game.known[0].files, files);
  EXPECT_EQ(m->game.known[1].name, "EU 1.1");
  EXPECT_EQ(m->needs.at("default"), (std::vector<std::string>{"cmake", "ninja"}));
  // An empty list is accepted and its key kept: at() would throw if "windows" had been dropped.
  EXPECT_TRUE(m->needs.at("windows").empty());
  EXPECT_EQ(m->needsHint.at("default"), "sudo apt install cmake");
  EXPECT_EQ(m->paths, (std::vector<pathRule>{pathRule::noSpaces, pathRule::ascii}));
  EXPECT_EQ(m->needsMb, 2048);

  // Without the check keys the manifest is accepted, the lists stay empty and the megabytes are 0.
  auto plain = decodeManifest(withFields(R"("game": {"files": ["data.pak"]})"));
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_TRUE(plain->game.known.empty());
  EXPECT_TRUE(plain->needs.empty() && plain->needsHint.empty() && plain->paths.empty());
  EXPECT_EQ(plain->needsMb, 0);
}

TEST(ManifestChecks, ABadValueIsRefusedByName) {
  const std::string list = "\"known\" in \"game\" must be a list of copies, each with a \"name\" and its \"files\"";
  const std::string name1 = "copy 1 of \"known\" needs a \"name\"";
  const std::string files2 = "copy 2 of \"known\" needs \"files\": file names, each with its SHA-256";
  const std::string needs = "\"needs\" must give each system a list of command names";
  const std::string hint = "\"needs_hint\" must give each system a text";
  const std::string paths = "\"paths\" must be a list of \"ascii\" and \"no-spaces\"";
  // Both ends belong to the range: 0 and 1099511627776 are accepted, -1 and 1099511627777 are not.
  // The table also tries 18446744073709551615, which does not fit a signed 64-bit number and must
  // be refused, not wrapped.
  const std::string mb = "\"needs_mb\" must be a whole number of megabytes from 0 to 1099511627776";
  // One copy named "A" with one file, so the sentences these rows expect speak of copy 1.
  auto copy = [](const std::string& file, const std::string& sum) {
    return known("[{\"name\": \"A\", \"files\": {\"" + file + "\": \"" + sum + "\"}}]");
  };
  // An empty "known" list is accepted but an empty object is not. The two bad digests differ in
  // kind: one has 63 digits, the other 64 characters ending in "g". A file may lie in a subfolder,
  // as "maps/sea.bin" does, but may not climb, be absolute or hold "*" or "|". An empty command
  // name gets the general "needs" sentence, while one with a folder is quoted in its own.
  manifestRow rows[] = {
      {known("{}"), list},
      {known("\"USA\""), list},
      {known("[]"), ""},
      {known("[{\"files\": {\"data.pak\": \"" + sumA + "\"}}]"), name1},
      {known("[{\"name\": \"\", \"files\": {\"data.pak\": \"" + sumA + "\"}}]"), name1},
      {known("[\"USA\"]"), name1},
      {known("[{\"name\": \"A\", \"files\": {\"data.pak\": \"" + sumA + "\"}}, {\"name\": \"B\", \"files\": {}}]"),
       files2},
      {known("[{\"name\": \"A\", \"files\": {\"data.pak\": \"" + sumA + "\"}}, {\"name\": \"B\", \"files\": [\"x\"]}]"),
       files2},
      {copy("data.pak", sumA.substr(1)),
       "the SHA-256 of \"data.pak\" in copy 1 of \"known\" must be 64 hexadecimal digits"},
      {copy("data.pak", sumA.substr(1) + "g"),
       "the SHA-256 of \"data.pak\" in copy 1 of \"known\" must be 64 hexadecimal digits"},
      {copy("../data.pak", sumA),
       "the file \"../data.pak\" of copy 1 of \"known\" must be a plain name inside the game folder"},
      {copy("/etc/passwd", sumA),
       "the file \"/etc/passwd\" of copy 1 of \"known\" must be a plain name inside the game folder"},
      {copy("*.pak", sumA), "the file \"*.pak\" of copy 1 of \"known\" must be a plain name inside the game folder"},
      {copy("a.pak|b.pak", sumA),
       "the file \"a.pak|b.pak\" of copy 1 of \"known\" must be a plain name inside the game folder"},
      {copy("maps/sea.bin", sumA), ""},
      {withFields(R"("needs": ["cmake"])"), needs},
      {withFields(R"("needs": {"default": "cmake"})"), needs},
      {withFields(R"("needs": {"default": ["cmake", 3]})"), needs},
      {withFields(R"("needs": {"default": [""]})"), needs},
      {withFields(R"("needs": {"linux": ["/usr/bin/cmake"]})"),
       "\"needs\" of linux: \"/usr/bin/cmake\" must be a command's name, without a folder"},
      {withFields(R"("needs": {"windows": ["tools\\cmake"]})"),
       "\"needs\" of windows: \"tools\\cmake\" must be a command's name, without a folder"},
      {withFields(R"("needs": {"default": ["cmake", "ninja-build"]})"), ""},
      {withFields(R"("needs_hint": "sudo apt install cmake")"), hint},
      {withFields(R"("needs_hint": {"default": ["sudo"]})"), hint},
      {withFields(R"("paths": "ascii")"), paths},
      {withFields(R"("paths": [1])"), paths},
      {withFields(R"("paths": ["ascii", "short"])"),
       "\"paths\" holds \"short\", which is neither \"ascii\" nor \"no-spaces\""},
      {withFields(R"("paths": [])"), ""},
      {withFields(R"("needs_mb": -1)"), mb},
      {withFields(R"("needs_mb": 1.5)"), mb},
      {withFields(R"("needs_mb": "2048")"), mb},
      {withFields(R"("needs_mb": 1099511627777)"), mb},
      {withFields(R"("needs_mb": 18446744073709551615)"), mb},
      {withFields(R"("needs_mb": 1099511627776)"), ""},
      {withFields(R"("needs_mb": 0)"), ""},
  };
  expectVerdicts(rows);
}

}  // namespace
// The history follows every other key, newest first, one entry per revision, ten at most;
// a state file without it reads as before, and one an older launcher wrote keeps its keys.
TEST(State, HistoryOfBuiltRevisions) {
  state s{"/r", "/g", "v2", std::nullopt, {}, {}};
  // withBuilt returns the new list, so the result has to be assigned back. Twelve builds against a
  // limit of ten leave v12 down to v3.
  for (int i = 1; i <= 12; i++)
    s.history = withBuilt(s.history, {"v" + std::to_string(i), "v" + std::to_string(i), "t", {}});
  // v5 is already in the list, so it is taken from its place and put in front with the new time
  // and archives. The order becomes v5, v12 to v6, v4, v3: still ten entries, and v3 is not pushed
  // out.
  s.history = withBuilt(s.history, {"v5", "v5", "again", {{"o/a", "v5", "ab", "http://h/a.zip", 3}}});
  ASSERT_EQ(s.history.size(), 10u);
  EXPECT_EQ(s.history[0].revision, "v5");
  EXPECT_EQ(s.history[0].builtAt, "again");
  EXPECT_EQ(s.history[1].revision, "v12");
  EXPECT_EQ(s.history[9].revision, "v3");  // v1 and v2 fell off; v5 moved to the front
  EXPECT_EQ(std::count_if(s.history.begin(), s.history.end(), [](auto& b) { return b.revision == "v5"; }), 1);

  // Leaves v5, which has an archive, and v12, which has none, so the text below shows both forms.
  s.history.resize(2);
  std::string text = encodeState(s);
  // "history" follows "picked" directly because this state has no archives of its own.
  EXPECT_NE(
      text.find("\"picked\": null,\n  \"history\": [\n    {\n      \"revision\": \"v5\",\n      \"tag\": \"v5\",\n"
                "      \"built_at\": \"again\",\n      \"archives\": [\n        {\n          \"repo\": \"o/a\",\n"),
      std::string::npos)
      << text;
  // Inside a history entry an empty archive list is written as [], unlike the state's own list,
  // which is left out when empty.
  EXPECT_NE(text.find("\"built_at\": \"t\",\n      \"archives\": []\n    }\n  ]\n}"), std::string::npos) << text;
  state back;
  ASSERT_TRUE(decodeState(text, back));
  EXPECT_EQ(back.history, s.history);

  // Entries of the wrong shape or without a revision are dropped; past ten are not read.
  std::string many = R"({"history": [5, {"tag": "x"}, )";
  // Appends r0 to r11 and closes the list and the object after the last one.
  for (int i = 0; i < 12; i++) many += R"({"revision": "r)" + std::to_string(i) + "\"}" + (i < 11 ? ", " : "]}");
  ASSERT_TRUE(decodeState(many, back));
  // The list holds 14 elements, the first two unusable. Ten are still read, starting at r0, so
  // dropped entries do not use up the limit. The two entries from the decoding above are gone.
  ASSERT_EQ(back.history.size(), 10u);
  EXPECT_EQ(back.history[0].revision, "r0");
  EXPECT_FALSE(encodeState(state{}).find("history") != std::string::npos);
}

TEST(State, PreviousBuiltIsTheNewestOtherRevision) {
  state s;
  // No history gives a null pointer, so callers must test the result before using it.
  EXPECT_EQ(previousBuilt(s, "v3"), nullptr);
  s.history = {{"v3", "v3", "", {}}};
  // The revision asked about never counts as its own predecessor, even when it is the only entry.
  EXPECT_EQ(previousBuilt(s, "v3"), nullptr);
  s.history = {{"v3", "v3", "", {}}, {"v2", "v2", "", {}}, {"v1", "v1", "", {}}};
  // Stops the test before the line below would follow a null pointer.
  ASSERT_NE(previousBuilt(s, "v3"), nullptr);
  EXPECT_EQ(previousBuilt(s, "v3")->revision, "v2");
  // The search starts at the front and takes the first entry that differs, not the one after the
  // given revision: for v2 that is v3, not v1.
  EXPECT_EQ(previousBuilt(s, "v2")->revision, "v3");  // gone back: the newer one is the other
}
