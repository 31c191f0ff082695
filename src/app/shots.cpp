// App's screenshot mode: every screen in turn with sample data, each saved once as a PNG
// (by the frame loop, which draws it).
// A scene is set on a tick 8N + 1 and saved on tick 8N + 7, set again on the next round when
// that tick passed undrawn; the state file is never written.
#include "app/app.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/text.h"
#include "diag/shots.h"

void App::shotScene() {
  {
    // Every tick, so the elapsed time a picture shows is the same however long the machine
    // took between setting the scene and saving it.
    view.with([](buildView& v) { v.start = std::chrono::system_clock::now() - std::chrono::seconds(754); });
  }
  if (frame % 8 != 1) return;
  if (scr == screenPick) {
    if (shotN > 0) quitting = true;
    return;
  }
  // A scene shown again after a missed picture looks as it did the first time.
  sweepFrom = frame;
  view.with([](buildView& v) {
    v.lines = sampleLines();
    v.tints.clear();
    v.errorText.clear();
    v.errorAt = 0;
    v.step = 4;
    v.steps = 11;
    v.stepText = v.lines[6].substr(std::string("[4/11] ").size());
  });
  msg.clear();
  // Without choices there is no choose screen: the pictures after it move up one.
  int64_t scene = shotN >= 6 && m.choices.empty() ? shotN + 1 : shotN;
  switch (scene) {
    case 0:
      st.game = sampleSteamGame(m);
      scr = screenStart;
      found = tr("Found in your Steam library");
      break;
    case 1:
      scr = screenStart;
      st.game.clear();
      break;
    case 2:
    case 3:
      scr = screenWork;
      details = shotN == 3;
      break;
    case 4:
      scr = screenDone;
      launchers = {joinPath(repoDir(), "Tidewright Harbours (corvane).cmd"),
                   joinPath(repoDir(), "Tidewright Isles (corvane).cmd")};
      steamHomes = {"steam"};  // the picture shows "Add to Steam"
      break;
    case 5:
      scr = screenFail;
      logPath = "x";  // any path enables "Open the log"
      view.with([](buildView& v) {
        v.reason = sampleReason;
        v.lines = sampleFailLines();
        v.errorText = sampleError;
        v.errorAt = sampleErrorLine;
      });
      break;
    case 6:
      scr = screenChoose;
      st.picked = std::vector<std::string>{};
      for (size_t i = 0; i < m.choices.size(); i += 4) st.picked->push_back(m.choices[i].id);
      break;
    case 7:
    case 8:
      // A project built at a release, twice: the way back to the earlier one shows.
      if (!games) games.emplace();
      commit = st.built = "v0.3.0";
      st.history = {{"v0.3.0", "v0.3.0", "2026-03-02T18:40:00Z", {}}, {"v0.2.4", "v0.2.4", "2026-01-20T09:15:00Z", {}}};
      st.game = sampleSteamGame(m);
      found = tr("Found in your Steam library");
      scr = scene == 7 ? screenStart : screenDone;
      launchers = {joinPath(repoDir(), "Tidewright Isles (corvane).cmd")};
      break;
    default:
      quitting = true;
  }
}
