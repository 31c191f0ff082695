// The manifest and state formats: tolerant decoding, the state file's exact bytes, and a
// replace that never leaves a cut file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/fs.h"
#include "base/manifest.h"

TEST(Manifest, KeysIgnoreCaseAndWrongTypesKeepDefaults) {
  auto m = decodeManifest(R"({"Title": "T", "REPO": "o/p", "accent": 12, "extra": [1],
    "game": {"Name": "G", "files": ["a.zip", 3], "steam": "S"},
    "setup": {"default": ["bash", "x.sh"], "windows": "not a list"},
    "choices": [{"id": "a", "label": "A"}, {"ID": "b", "note": "n"}],
    "sources": [{"repo": "o/x", "ref": "main", "dir": "x"}], "play": "*.sh"})");
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(m->title, "T");
  EXPECT_EQ(m->repo, "o/p");
  EXPECT_EQ(m->accent, "");
  EXPECT_EQ(m->game.name, "G");
  EXPECT_TRUE(m->game.files.empty());  // one element of the wrong type spoils the list
  EXPECT_EQ(m->game.steam, "S");
  EXPECT_EQ(m->setup.size(), 1u);
  ASSERT_EQ(m->choices.size(), 2u);
  EXPECT_EQ(m->choices[1].id, "b");
  EXPECT_EQ(m->sources[0].ref, "main");
  EXPECT_EQ(m->name(), "p");
}

TEST(Manifest, SteamArt) {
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
  auto m = decodeManifest("{\"title\": ");
  ASSERT_FALSE(m);
  EXPECT_FALSE(m.error().text.empty());
}

// A manifest whose repository, source folders or play pattern would reach outside the build
// folder is refused whole, with a sentence that names the field.
TEST(Manifest, PathsThatLeaveTheBuildFolderAreRefused) {
  const std::string repoRule =
      " is not a GitHub repository: an owner and a name joined by \"/\", each of letters, digits, \".\", \"-\" "
      "and \"_\"";
  const std::string repo = "\"repo\"" + repoRule, source2 = "the \"repo\" of source 2" + repoRule;
  const std::string dir1 = "the \"dir\" of source 1 must stay inside the build folder";
  const std::string play = "\"play\" must stay inside the project's folder";
  auto with = [](const std::string& fields) { return "{\"repo\": \"o/p\", " + fields + "}"; };
  auto src = [](const std::string& repo, const std::string& dir) {
    return "{\"repo\": \"o/p\", \"sources\": [{\"repo\": \"" + repo + "\", \"ref\": \"main\", \"dir\": \"" + dir + "\"}]}";
  };
  struct row {
    std::string json, want;  // want empty: accepted
  } rows[] = {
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
  for (auto& r : rows) {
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

TEST(Manifest, NameAndPickedAndPerOS) {
  struct row { const char* repo; const char* name; } rows[] = {
      {"owner/project", "project"}, {"owner/project/", "project"}, {"project", "project"}, {"", "."}, {"//", "/"}};
  for (auto& r : rows) EXPECT_EQ(repoName(r.repo), r.name) << r.repo;
  manifest m;
  m.choices = {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}};
  EXPECT_EQ(m.picked(std::vector<std::string>{"c", "zz", "a"}), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(m.picked(std::nullopt).empty());
  std::map<std::string, std::string> note{{"default", "d"}, {"windows", "w"}};
  EXPECT_EQ(perOS(note), windows ? "w" : "d");
  EXPECT_EQ(perOS(std::map<std::string, std::string>{{"plan9", "x"}}), "");
}

TEST(Manifest, Accent) {
  struct row { const char* in; std::optional<uint32_t> want; } rows[] = {
      {"d0342c", 0xd0342c}, {"#d0342c", 0xd0342c}, {"#fff", 0xfff}, {"", std::nullopt},
      {"#", std::nullopt}, {"zz", std::nullopt}, {"123456789", std::nullopt}, {"ffffffff", 0xffffffff}};
  for (auto& r : rows) EXPECT_EQ(parseAccent(r.in), r.want) << r.in;
}

TEST(State, DecodeKeepsDefaultsForWrongTypes) {
  state s{"/builds/default", "", "", std::nullopt, {}};
  ASSERT_TRUE(decodeState(R"({"GAME": "/g", "root": 5, "picked": ["a", "b"]})", s));
  EXPECT_EQ(s.root, "/builds/default");
  EXPECT_EQ(s.game, "/g");
  EXPECT_EQ(s.picked, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(decodeState("not json", s));
  EXPECT_EQ(s.game, "/g");
}

TEST(State, ExactBytes) {
  state s{"/r", "C:\\g \"x\"", "abc", std::nullopt, {}};
  EXPECT_EQ(encodeState(s), "{\n  \"root\": \"/r\",\n  \"game\": \"C:\\\\g \\\"x\\\"\",\n  \"built\": \"abc\",\n  \"picked\": null\n}");
  s.picked = std::vector<std::string>{};
  EXPECT_NE(encodeState(s).find("\"picked\": []\n}"), std::string::npos);
  s.picked = std::vector<std::string>{"a", "b"};
  EXPECT_NE(encodeState(s).find("\"picked\": [\n    \"a\",\n    \"b\"\n  ]\n}"), std::string::npos);
  state back;
  ASSERT_TRUE(decodeState(encodeState(s), back));
  EXPECT_EQ(back.game, s.game);
  EXPECT_EQ(back.picked, s.picked);
}

TEST(State, ArchivesFollowTheFourKeys) {
  state s{"/r", "/g", "v1", std::nullopt,
          {{"o/a", "v1", std::string(64, 'a'), "http://h/a.zip", 12}, {"o/b", "main", "", "", 0}}};
  std::string text = encodeState(s);
  EXPECT_EQ(text,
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
  EXPECT_EQ(back.archives, (std::vector<sourceRecord>{{"o/c", "", "", "", 0}}));
  ASSERT_TRUE(decodeState(R"({"archives": "none"})", back));
  EXPECT_EQ(back.archives.size(), 1u);
}

TEST(State, WriteReplacesWholeAndLeavesNoTemporary) {
  char tmpl[] = "/tmp/corvane-state-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string p = dir + "/cfg/corvane-launcher/p.json";
  ASSERT_TRUE(writeState(p, state{"/a", "", "", std::nullopt, {}}));
  ASSERT_TRUE(writeState(p, state{"/b", "/g", "x", std::vector<std::string>{"c"}, {}}));
  auto text = readFile(p);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, encodeState(state{"/b", "/g", "x", std::vector<std::string>{"c"}, {}}));
  EXPECT_EQ(listDir(dir + "/cfg/corvane-launcher"), std::vector<std::string>{"p.json"});
#if !defined(_WIN32)  // Windows has no modes, and refuses to replace a file that is open
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat((dir + "/cfg/corvane-launcher").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The old file is replaced, never rewritten in place: a reader that opened it before the
  // save still reads it whole, which a truncating write would have cut.
  std::ifstream before(p, std::ios::binary);
  ASSERT_TRUE(writeState(p, state{"/c", "", "", std::nullopt, {}}));
  std::string old((std::istreambuf_iterator<char>(before)), {});
  EXPECT_EQ(old, *text);
#else
  ASSERT_TRUE(writeState(p, state{"/c", "", "", std::nullopt, {}}));
#endif
  EXPECT_EQ(*readFile(p), encodeState(state{"/c", "", "", std::nullopt, {}}));
  std::filesystem::remove_all(dir);
}
