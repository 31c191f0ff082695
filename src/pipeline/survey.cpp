// What the start and done screens say of the disk and the saves, measured aside (a project
// folder of gigabytes takes a while to walk; the frames go on meanwhile), and again whenever
// the folder, the built revision or a build's end, a removal or a put back asks for it.
// Putting a copy back runs aside too.
#include "pipeline/survey.h"

#include <chrono>

#include "base/fs.h"
#include "base/lang.h"
#include "base/text.h"
#include "base/file.h"
#include "pipeline/remove.h"
#include "pipeline/room.h"
#include "pipeline/saves.h"

void survey(App& a) {
  if (a.surveying || a.m.repo.empty()) return;  // the all-games picker: no project yet
  std::string key = format("%s\n%s\n%s\n%llu", a.st.root.c_str(), a.m.name().c_str(), a.st.built.c_str(),
                           static_cast<unsigned long long>(a.surveysAsked));
  if (key == a.surveyKey) return;
  a.surveying = true;
  struct measured {
    std::vector<std::string> copies;
    int64_t bytes, free;
  };
  auto measure = [dir = a.repoDir(), backups = backupsDir(a.st.root, a.m.name()), root = a.st.root] {
    return measured{saveCopies(backups), isDir(dir) ? diskBytes(dir) : -1, freeSpace(root)};
  };
  auto answered = [&a, key](measured got) {
    a.surveying = false;
    a.surveyKey = key;
    a.copies = std::move(got.copies);
    a.buildBytes = got.bytes;
    a.freeBytes = got.free;
  };
  // Not measured is not known: the screens say nothing of it, and this folder is not tried again.
  runAside(a.aside, std::move(measure), std::move(answered), [&a, key](const Error& e) {
    a.surveying = false;
    a.surveyKey = key;
    a.copies.clear();
    a.buildBytes = a.freeBytes = -1;
    a.msg = format(tr("Could not measure the build and the free space: %s"), e.text.c_str());
  });
}

void putBackSaves(App& a) {
  if (a.copies.empty()) return;
  std::string backups = backupsDir(a.st.root, a.m.name()), copy = joinPath(backups, a.copies.back());
  std::string date = copyDate(a.copies.back());
  auto patterns = perOS(a.m.saves);
  std::string rev = a.st.built.empty() ? "unbuilt" : a.st.built;
  a.show(a.putBackFrom);
  a.msg = tr("Putting your saves back\u2026");
  auto work = [backups, copy, date, patterns, rev, dir = a.repoDir()] {
    saveRoots roots = saveRootsFor(dir);
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    sentence failed;
    bool ok = putBack(copy, roots, matchSaves(patterns, roots), backups, copyName(osfile::localTime(now), rev), failed);
    return ok ? format(tr("Your saves of %s are back; the ones before are kept as a copy."), date.c_str())
              : failed.shown;
  };
  auto done = [&a](std::string said) {
    a.msg = std::move(said);
    a.surveysAsked++;
  };
  runAside(a.aside, std::move(work), std::move(done),
           [&a](const Error& e) { a.msg = format(tr("Could not put your saves back: %s"), e.text.c_str()); });
}
