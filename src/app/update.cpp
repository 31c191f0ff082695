// The once-per-run check for a newer release of the single-game edition's project. It runs
// aside, never reports a failure, and its answer writes only newTag and newURL, under mu.
#include "app/app.h"
#include "base/memory.h"
#include "catalog/releases.h"

void App::startUpdateCheck() {
  // Development builds, screenshot runs and the all-games edition ask nothing of the network.
  if (version.empty() || !version.starts_with("v") || !shots.empty() || games) return;
  auto check = [repo = m.repo] { return latest(repo, version); };
  auto answered = [this](releaseRef r) {
    {
      std::lock_guard<std::mutex> lock(mu);
      newTag = std::move(r.tag);
      newURL = std::move(r.url);
    }
    // The exchange's TLS state (the CA bundle read, the handshake) was freed on the check's
    // thread, whose heap glibc keeps until asked: about 0.7 MB at rest. Asked here, after the
    // work: inside it, that thread's own cache of freed pieces still pinned the pages.
    releaseFreeMemory();
  };
  runAside(aside, std::move(check), std::move(answered), nullptr);  // no thread, no check: the header offers nothing
}
