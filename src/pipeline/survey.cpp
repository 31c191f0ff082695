// What the start and done screens say of the disk and the saves, measured aside (a project
// folder of gigabytes takes a while to walk; the frames go on meanwhile), and again whenever
// the folder, the built revision or a build's end, a removal or a put back asks for it.
// Putting a copy back runs aside too.
#include <chrono>

#include "app/app.h"
#include "base/fs.h"
#include "base/lang.h"
#include "base/text.h"
#include "base/file.h"
#include "pipeline/remove.h"
#include "pipeline/room.h"
#include "pipeline/saves.h"

void App::survey() {
  if (surveying || m.repo.empty()) return;  // the all-games picker: no project yet
  std::string key = format("%s\n%s\n%s\n%llu", st.root.c_str(), m.name().c_str(), st.built.c_str(),
                           static_cast<unsigned long long>(surveysAsked));
  if (key == surveyKey) return;
  surveying = true;
  struct measured {
    std::vector<std::string> copies;
    int64_t bytes, free;
  };
  auto measure = [dir = repoDir(), backups = backupsDir(st.root, m.name()), root = st.root] {
    return measured{saveCopies(backups), isDir(dir) ? diskBytes(dir) : -1, freeSpace(root)};
  };
  auto answered = [this, key](measured got) {
    surveying = false;
    surveyKey = key;
    copies = std::move(got.copies);
    buildBytes = got.bytes;
    freeBytes = got.free;
  };
  // Not measured is not known: the screens say nothing of it, and this folder is not tried again.
  runAside(aside, std::move(measure), std::move(answered), [this, key](const Error& e) {
    surveying = false;
    surveyKey = key;
    copies.clear();
    buildBytes = freeBytes = -1;
    msg = format(tr("Could not measure the build and the free space: %s"), e.text.c_str());
  });
}

std::string App::diskLine() const {
  if (buildBytes < 0 || freeBytes < 0 || st.built.empty()) return {};
  return format(tr("This build takes %s; %s are free."), sizeText(buildBytes).c_str(), sizeText(freeBytes).c_str());
}

void App::putBackSaves() {
  if (copies.empty()) return;
  std::string backups = backupsDir(st.root, m.name()), copy = joinPath(backups, copies.back());
  std::string date = copyDate(copies.back());
  auto patterns = perOS(m.saves);
  std::string rev = st.built.empty() ? "unbuilt" : st.built;
  show(putBackFrom);
  msg = tr("Putting your saves back\u2026");
  auto work = [backups, copy, date, patterns, rev, dir = repoDir()] {
    saveRoots roots = saveRootsFor(dir);
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    sentence failed;
    bool ok = putBack(copy, roots, matchSaves(patterns, roots), backups, copyName(osfile::localTime(now), rev), failed);
    return ok ? format(tr("Your saves of %s are back; the ones before are kept as a copy."), date.c_str())
              : failed.shown;
  };
  auto done = [this](std::string said) {
    msg = std::move(said);
    surveysAsked++;
  };
  runAside(aside, std::move(work), std::move(done),
           [this](const Error& e) { msg = format(tr("Could not put your saves back: %s"), e.text.c_str()); });
}
