// planFor as a table: what a build of a project works on, from the manifest, the player's
// state and the revision, before anything runs.
#include "pipeline/saves.h"
#include "pipeline/task.h"
#include "support.h"

namespace {

// Each row gets its own copy of this manifest to change. `{game}` stands as a whole argument,
// after a prefix and twice in one argument, so the rows can tell a full substitution from one that
// handles just the first match or whole arguments.
manifest project() {
  manifest m;
  m.repo = "owner/tide";
  m.setup = {{"windows", {"powershell", "setup.ps1", "-Game", "{game}"}},
             {"default", {"bash", "setup.sh", "--game={game}", "--only={choices}", "--twice={game}:{game}"}}};
  m.choices = {{"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}};
  m.play = "[Tt]ide*";
  return m;
}

// `picked` and `built` keep their defaults here; rows that need a ticked choice or an earlier
// build set them.
state player() {
  state st;
  st.root = "/home/p/corvane";
  st.game = "/games/tide";
  return st;
}

TEST(planFor, fromTheManifestTheStateAndTheRevision) {
  const std::string rev = "5f3a9c1e7b2d4086a1c3e5f7092b4d6e8a0c2e41";
  // Used as a key in the per-system maps, so the row that prefers this system's entry over
  // "default" works on whichever system runs the test.
  const std::string here = osName();
  struct row {
    const char* what;
    // May be null for a row that uses the fixtures unchanged; `check` must be set.
    std::function<void(manifest&, state&)> set;
    std::function<void(const plan&)> check;
  } rows[] = {
      {"the project's own source first, at the revision, in its folder under the root", nullptr,
       [&](const plan& p) {
         // A wrong size leaves this lambda before `srcs[0]` is read, and the other rows still run.
         ASSERT_EQ(p.srcs.size(), 1u);
         EXPECT_EQ(p.srcs[0].repo, "owner/tide");
         EXPECT_EQ(p.srcs[0].ref, rev);
         EXPECT_EQ(p.srcs[0].dir, "tide");
         EXPECT_EQ(p.root, "/home/p/corvane");
         EXPECT_EQ(p.dir, joinPath("/home/p/corvane", "tide"));
         EXPECT_EQ(p.rev, rev);
         EXPECT_EQ(p.backups, backupsDir("/home/p/corvane", "tide"));
         EXPECT_EQ(p.play, "[Tt]ide*");
       }},
      {"the extra sources after it, as the manifest lists them",
       [](manifest& m, state&) {
         m.sources = {{"owner/extra", "v2", ""}, {"owner/art", "main", "art"}};
       },
       [&](const plan& p) {
         ASSERT_EQ(p.srcs.size(), 3u);
         EXPECT_EQ(p.srcs[0].ref, rev);
         EXPECT_EQ(p.srcs[1].repo, "owner/extra");
         EXPECT_EQ(p.srcs[1].ref, "v2");
         // An empty folder in the manifest stays empty in the plan; no name is derived from the
         // repo.
         EXPECT_EQ(p.srcs[1].dir, "");
         EXPECT_EQ(p.srcs[2].repo, "owner/art");
         EXPECT_EQ(p.srcs[2].dir, "art");
       }},
      {"the game folder and the ticked choices in the manifest's order, wherever they stand",
       [](manifest&, state& st) {
         // Ticked in reverse, with an id the manifest lacks: the result must be "a,c", so the
         // order comes from the manifest and "gone" drops out.
         st.picked = std::vector<std::string>{"c", "a", "gone"};
       },
       [](const plan& p) {
         if (windows) {
           EXPECT_EQ(p.argv, (std::vector<std::string>{"powershell", "setup.ps1", "-Game", "/games/tide"}));
         } else {
           EXPECT_EQ(p.argv, (std::vector<std::string>{"bash", "setup.sh", "--game=/games/tide", "--only=a,c",
                                                       "--twice=/games/tide:/games/tide"}));
         }
       }},
      {"a game folder whose name holds a placeholder is taken as it is, not filled again",
       [](manifest&, state& st) {
         // The value itself contains both placeholders. If the filled text were scanned again,
         // `{choices}` inside it would turn into "a".
         st.game = "/games/{choices} {game}";
         st.picked = std::vector<std::string>{"a"};
       },
       [](const plan& p) {
         if (windows) {
           EXPECT_EQ(p.argv[3], "/games/{choices} {game}");
         } else {
           EXPECT_EQ(p.argv[2], "--game=/games/{choices} {game}");
           EXPECT_EQ(p.argv[3], "--only=a");
         }
       }},
      {"nothing ticked: the choices are empty", [](manifest&, state& st) { st.picked.reset(); },
       [](const plan& p) {
         if (!windows) {
           // The argument stays in place with an empty value instead of being dropped, so the
           // positions after it don't shift.
           EXPECT_EQ(p.argv[3], "--only=");
         }
       }},
      {"no setup for this system: none",
       [&](manifest& m, state&) {
         // There is no "default" entry to fall back on either, which is what leaves `argv` empty.
         m.setup = {{"none-such", {"make"}}};
       },
       [](const plan& p) { EXPECT_TRUE(p.argv.empty()); }},
      {"never built: no copy of the saves",
       [](manifest& m, state&) {
         m.saves = {{"default", {"saves/*"}}};
       },
       [](const plan& p) {
         // The patterns are planned even without a copy; the empty `savesRev` is what says that
         // nothing is to be copied.
         EXPECT_EQ(p.saves, std::vector<std::string>{"saves/*"});
         EXPECT_EQ(p.savesRev, "");
       }},
      {"built at this revision already: no copy of the saves",
       [&](manifest& m, state& st) {
         m.saves = {{"default", {"saves/*"}}}, st.built = rev;
       },
       [](const plan& p) { EXPECT_EQ(p.savesRev, ""); }},
      {"built at another revision: its saves are copied first",
       [](manifest& m, state& st) {
         m.saves = {{"default", {"saves/*"}}}, st.built = "0ld";
       },
       [](const plan& p) { EXPECT_EQ(p.savesRev, "0ld"); }},
      {"this system's needs, hint and saves over the default",
       [&](manifest& m, state&) {
         // The system's list replaces the default one and is not merged with it: "make" must not
         // appear among the needs.
         m.needs = {{"default", {"make"}}, {here, {"cmake", "ninja"}}};
         m.needsHint = {{"default", "apt install make"}, {here, "install cmake"}};
         m.saves = {{"default", {"saves/*"}}, {here, {"profile/*"}}};
       },
       [](const plan& p) {
         EXPECT_EQ(p.needs, (std::vector<std::string>{"cmake", "ninja"}));
         EXPECT_EQ(p.needsHint, "install cmake");
         EXPECT_EQ(p.saves, std::vector<std::string>{"profile/*"});
       }},
      {"the room the build takes, in bytes", [](manifest& m, state&) { m.needsMb = 1500; },
       [](const plan& p) { EXPECT_EQ(p.keepBytes, 1500ll * 1024 * 1024); }},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Built afresh for every row, so one row's changes can't leak into the next.
    manifest m = project();
    state st = player();
    // Calling an empty `std::function` throws, hence the test for rows given `nullptr`.
    if (r.set) r.set(m, st);
    r.check(planFor(m, st, rev));
  }
}

}  // namespace
