// App's launcher glue: the list of the build folder's launchers, starting one, and the
// shortcuts for them; the work is src/launch's, the message is the App's. The shortcuts are
// made aside: they ask a helper program and write to the disk, and the frames go on
// meanwhile; the sentence comes back to the frame thread as the work's result.
#include "app/app.h"
#include "base/lang.h"
#include "base/text.h"
#include "diag/log.h"
#include "launch/launchers.h"
#include "launch/open.h"
#include "launch/shortcuts.h"

void App::findLaunchers() { launchers = launchersIn(repoDir(), m.play); }

// A game can take a while to show its window; the notice says the press was heard.
void App::play(const std::string& path) {
  if (auto r = startLauncher(path); !r) {
    note("starting %s: %s", path.c_str(), r.error().text.c_str());
    msg = format(tr("Could not start it: %s"), r.error().text.c_str());
    return;
  }
  note("started %s", path.c_str());
  msg = format(tr("Started %s."), playName(path).c_str());
}

void App::openOutside(const std::string& target) {
  auto r = open(target);
  if (r) return note("opened %s", target.c_str());
  note("opening %s: %s", target.c_str(), r.error().text.c_str());
  msg = r.error().code == std::errc::no_such_file_or_directory
            ? std::string(tr("Nothing can open it: install xdg-open or gio."))
            : format(tr("Could not open it: %s"), r.error().text.c_str());
}

namespace {
std::string shortcutsFailed(const Error& e) { return format(tr("Could not make the shortcuts: %s"), e.text.c_str()); }
}  // namespace

void App::desktop() {
  auto make = [name = m.name(), ls = launchers] { return makeShortcuts(name, ls); };
  runAside(
      aside, std::move(make), [this](const auto& r) { msg = r ? *r : shortcutsFailed(r.error()); },
      [this](const Error& e) { msg = shortcutsFailed(e); });
}
