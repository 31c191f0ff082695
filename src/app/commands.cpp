// -play and -steam: the built project read as the window would read it (the embedded
// manifest, or in the all-games edition the one the project's own folder holds at the built
// release), without fonts, a window or the network. Failures are a sentence on standard
// error and a line in the running log, and status 1.
#include "app/commands.h"

#include <cstdio>

#include "app/app.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/text.h"
#include "catalog/releases.h"
#include "diag/log.h"
#include "launch/launchers.h"

namespace {

struct builtProject {
  manifest m;
  std::string dir;
  std::vector<std::string> launchers;
};

int refuse(const sentence& s) {
  note("%s", s.english.c_str());
  std::fprintf(stderr, "%s\n", s.shown.c_str());
  return 1;
}

// The project the command names, and what its folder holds; `used` is how many operands
// named it. A project not built has no launchers.
std::expected<builtProject, sentence> findProject(const flags& f, bool allGames, size_t& used) {
  builtProject p;
  used = 0;
  if (!allGames) {
    auto m = decodeManifest(embedded_manifest());
    if (!m) return std::unexpected(sentence{"launcher.json: " + m.error().text, "launcher.json: " + m.error().text});
    p.m = std::move(*m);
  } else {
    if (f.operands.empty() || !githubRepo(f.operands[0]))
      return std::unexpected(say("Name the project as owner/repo, as the list of games has it."));
    used = 1;
    p.m.repo = f.operands[0];
  }
  state st = savedState(statePath(p.m.name(), true));
  p.dir = joinPath(st.root, p.m.name());
  if (allGames) {
    // The manifest of the release the folder was built from is in the folder itself.
    auto text = readFile(joinPath(p.dir, "launcher", "launcher.json"), size_t(launcherFile.maxBytes));
    if (!text) return p;
    auto m = decodeManifest(*text);
    if (!m || repoName(m->repo) != p.m.name()) return p;
    m->repo = p.m.repo;
    p.m = std::move(*m);
  }
  p.launchers = launchersIn(p.dir, p.m.play);
  return p;
}

std::string projectTitle(const manifest& m) { return m.title.empty() ? m.repo : m.title; }

}  // namespace

steamPlan steamPlanOf(const manifest& m, const std::string& dir, std::vector<std::string> launchers, bool allGames,
                      std::vector<std::string> accounts) {
  steamPlan p;
  p.exe = selfPath();
  p.project = dir;
  // An all-games run of a single-game edition (-all) must say so again when Steam starts it.
  p.prefix = !allGames ? "-play " : (linkAll == "true" ? "" : "-all ") + ("-play " + m.repo + " ");
  p.launchers = std::move(launchers);
  p.art = m.art;
  p.accounts = std::move(accounts);
  return p;
}

int playCommand(const flags& f, bool allGames) {
  size_t used = 0;
  auto p = findProject(f, allGames, used);
  if (!p) return refuse(p.error());
  std::string name = f.operands.size() > used ? f.operands[used] : std::string();
  if (p->launchers.empty())
    return refuse(say("%s is not built yet: build it in the launcher first.", projectTitle(p->m).c_str()));
  std::string launcher = pickLauncher(p->launchers, p->dir, name);
  if (launcher.empty()) return refuse(say("%s has no launcher called %s.", projectTitle(p->m).c_str(), name.c_str()));
  note("play %s", launcher.c_str());
  markEnvironment();
  std::fflush(nullptr);
  auto r = playInPlace(launcher, p->dir);
  if (!r) return refuse(say("Could not start it: %s", r.error().text.c_str()));
  return *r;
}

int steamCommand(const flags& f, bool allGames) {
  size_t used = 0;
  auto p = findProject(f, allGames, used);
  if (!p) return refuse(p.error());
  if (!f.remove && p->launchers.empty())
    return refuse(say("%s is not built yet: build it in the launcher first.", projectTitle(p->m).c_str()));
  steamPlan plan = steamPlanOf(p->m, p->dir, p->launchers, allGames, steamAccounts(steamRoots()));
  steamOutcome o = f.remove ? removeFromSteam(plan) : addToSteam(plan);
  for (size_t i = 1; i < o.problems.size(); i++) note("steam: %s", o.problems[i].english.c_str());
  sentence s = steamSentence(o, f.remove);
  if (!o.problems.empty() || o.accounts == 0) return refuse(s);
  note("steam: %s", s.english.c_str());
  std::printf("%s\n", s.shown.c_str());
  return 0;
}
