// Choosing the game folder and the build root through the system's folder dialog. The
// dialog runs in its own process on a detached task so the window keeps drawing; its answer
// reaches the frame thread only through `later`, and the task touches nothing else.
#include "locate/folder.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "base/fs.h"
#include "base/os.h"
#include "base/text.h"

std::string onPath(const std::string& name) {
#if defined(_WIN32)
  (void)name;
  return {};
#else
  const char* env = std::getenv("PATH");
  if (!env || name.empty() || name.find('/') != std::string::npos) return {};
  for (const std::string& dir : split(env, ':')) {
    std::string p = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
#endif
}

std::optional<term::command> folderDialog(const std::string& title) {
  if (windows) {
    term::command c = term::Command(
        "powershell",
        {"-NoProfile", "-STA", "-Command",
         "Add-Type -AssemblyName System.Windows.Forms; $d = New-Object System.Windows.Forms.FolderBrowserDialog; "
         "$d.Description = $env:PICK_TITLE; if ($d.ShowDialog() -eq 'OK') { $d.SelectedPath }"});
    c.env["PICK_TITLE"] = title;
    c.collect = true;
    return c;
  }
  std::optional<term::command> c;
  if (!onPath("zenity").empty())
    c = term::Command("zenity", {"--file-selection", "--directory", "--title=" + title});
  else if (!onPath("kdialog").empty())
    c = term::Command("kdialog", {"--title", title, "--getexistingdirectory"});
  if (c) c->collect = true;
  return c;
}

std::string pickedPath(std::string_view output) {
  std::string p = trim(output);
  if (p.size() > 1)
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  return p;
}

std::string askFolder(const term::command& dialog) {
  auto r = dialog.run();
  if (!r || r->status != 0) return {};
  return pickedPath(r->output);
}

void App::pickFolder(std::string title, std::function<void(std::string)> then) {
  auto dialog = folderDialog(title);
  if (!dialog) return;
  try {
    std::thread([this, d = std::move(*dialog), then = std::move(then)] {
      std::string path = askFolder(d);
      if (!path.empty()) defer([then, path] { then(path); });
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the press simply has no effect, as when no dialog exists.
  }
}

void App::chooseGame() {
  pickFolder("The folder " + m.game.name + " is installed in", [this](std::string path) {
    if (m.isGame(path)) {
      st.game = std::move(path);
      found = "Chosen by you";
      msg.clear();
    } else {
      msg = "That folder has no " + m.filesText() + ". Pick the one the game is installed in.";
    }
  });
}

void App::chooseRoot() {
  pickFolder("Where to build it", [this](std::string path) {
    st.root = std::move(path);
    findLaunchers();
  });
}
