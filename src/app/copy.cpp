// Which known copy of the game the player's folder holds. The hashing runs aside, writes only
// copyDone and copyTotal under mu, and hands its verdict back as its result; a check whose
// folder is no longer the game folder is stopped and its verdict
// dropped. Manifests without "known" copies start nothing. The digests are kept in the
// configuration folder, so a copy already read is not read again at the next start.
#include "app/app.h"
#include "base/fs.h"
#include "base/portable.h"
#include "locate/game.h"
#include "locate/known.h"

void App::forgetCopy() {
  if (copyStop) copyStop->store(true);
  copyStop.reset();
  copy = copyIs::none;
  copyFor.clear();
  copyText.clear();
  std::lock_guard lock(mu);
  copyDone = copyTotal = 0;
}

void App::watchCopy() {
  if (m.game.known.empty()) return;
  // A folder without the game is looked at again once a second, so files copied in count.
  if (st.game == copyFor && (copy != copyIs::none || frame - copyLooked < 30)) return;
  copyLooked = frame;
  if (st.game == copyFor && !isGame(m, st.game)) return;
  forgetCopy();
  copyFor = st.game;
  if (!isGame(m, st.game)) return;
  if (!hashes) {
    // Without a configuration folder the digests last for the run only.
    std::string dir = launcherDir();
    hashes = std::make_shared<hashCache>(dir.empty() ? "" : joinPath(dir, "digests.json"));
  }
  auto stop = std::make_shared<std::atomic<bool>>(false);
  copyStop = stop;
  copy = copyIs::checking;
  auto check = [this, to = aside.here(), known = m.game.known, dir = st.game, cache = hashes, stop] {
    copyWatch w;
    w.cancelled = [stop] { return stop->load(); };
    w.progress = [this, to, stop](int64_t done, int64_t total) {
      to.reach([&] {
        std::lock_guard lock(mu);
        if (!stop->load()) copyDone = done, copyTotal = total;
      });
    };
    copyVerdict v = checkCopy(known, dir, *cache, w);
    cache->save();  // what was read stays read, even for a check that was stopped
    return std::pair{v, v.is == copyVerdict::stopped ? std::string() : copyLine(known, v)};
  };
  auto verdict = [this, stop](const std::pair<copyVerdict, std::string>& got) {
    auto& [v, line] = got;
    if (v.is == copyVerdict::stopped || stop->load()) return;  // another folder, or another project, since
    copy = v.is == copyVerdict::known ? copyIs::known : copyIs::unknown;
    copyText = line;
  };
  // No thread to spare: the folder is shown without a verdict.
  runAside(aside, std::move(check), std::move(verdict), [this](const Error&) { copy = copyIs::none; });
}
