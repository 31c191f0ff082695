// Catalog mode: entering the picker and picking a project. The fetch runs aside and reaches
// the App only as its result; everything else happens on the
// frame loop, where only the last pick's answer is taken, however late an earlier one comes.
// Drawing the picker is src/ui's business.
#include "app/app.h"
#include "base/lang.h"
#include "base/os.h"
#include "base/text.h"
#include "catalog/answers.h"
#include "catalog/releases.h"

void App::toPicker() {
  m = manifest{};
  show(screenPick);
  msg.clear();
  accent = defaultAccent;
  size_t n = games ? games->size() : 0;
  isBuilt.assign(n, false);
  for (size_t i = 0; i < n; i++) isBuilt[i] = built((*games)[i].repo);
}

void App::pick(entry e) {
  msg = format(tr("Getting %s\u2026"), e.title.c_str());
  std::string title = e.title;
  uint64_t n = ++picks;
  auto fetch = [repo = e.repo] { return release(repo); };
  auto answered = [this, n, e = std::move(e)](auto got) {
    if (n != picks) return;  // a later pick was made meanwhile: its answer counts
    if (!got) {
      msg = format(tr("Couldn't get %s: %s"), e.title.c_str(), got.error().text.c_str());
      return;
    }
    // A fetch that ends while a build runs must not swap the manifest under it.
    if (scr == screenWork) return;
    commit = got->tag;
    msg.clear();
    load(std::move(got->m));
    setTitle(windowTitle(titleOf::picked, bounded(m.title)));
    if (got->copyOf)
      msg = format(tr("GitHub could not be reached: this is the copy of %s."), copyDate(got->copyOf).c_str());
  };
  runAside(aside, std::move(fetch), std::move(answered),
           [this, title](const Error& e) { msg = format(tr("Couldn't get %s: %s"), title.c_str(), e.text.c_str()); });
}
