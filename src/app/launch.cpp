// App's launcher glue: the list of the build folder's launchers, starting one, and the
// shortcuts for them; the work is src/launch's, the message is the App's.
#include "app/app.h"
#include "base/lang.h"
#include "base/text.h"
#include "launch/launchers.h"
#include "launch/shortcuts.h"

void App::findLaunchers() { launchers = launchersIn(repoDir(), m.play); }

void App::play(const std::string& path) {
  if (auto r = startLauncher(path); !r) msg = format(tr("Could not start it: %s"), r.error().text.c_str());
}

void App::desktop() {
  auto r = makeShortcuts(m.name(), launchers);
  msg = r ? *r : format(tr("Could not make the shortcuts: %s"), r.error().text.c_str());
}
