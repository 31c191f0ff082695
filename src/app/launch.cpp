// App's launcher glue: the list of the build folder's launchers, starting one, and the
// shortcuts for them; the work is src/launch's, the message is the App's.
#include "app/app.h"
#include "launch/launchers.h"
#include "launch/shortcuts.h"

void App::findLaunchers() { launchers = launchersIn(repoDir(), m.play); }

void App::play(const std::string& path) {
  if (auto r = startLauncher(path); !r) msg = "Could not start it: " + r.error().text;
}

void App::desktop() {
  auto r = makeShortcuts(m.name(), launchers);
  msg = r ? *r : "Could not make the shortcuts: " + r.error().text;
}
