// What the start and done screens say of the disk and the saves, measured on a thread of its
// own (a project folder of gigabytes takes a while to walk; the frames go on meanwhile), and
// again whenever the folder, the built revision or a build's end, a removal or a put back
// asks for it. Putting a copy back runs aside too.
#include <chrono>
#include <thread>

#include "app/app.h"
#include "base/fs.h"
#include "base/text.h"
#include "base/thread.h"
#include "pipeline/file.h"
#include "pipeline/remove.h"
#include "pipeline/room.h"
#include "pipeline/saves.h"

void App::survey() {
  if (surveying || m.repo.empty()) return;  // the all-games picker: no project yet
  std::string key = format("%s\n%s\n%s\n%llu", st.root.c_str(), m.name().c_str(), st.built.c_str(),
                           static_cast<unsigned long long>(surveysAsked));
  if (key == surveyKey) return;
  surveying = true;
  std::string dir = repoDir(), backups = backupsDir(st.root, m.name());
  (void)startDetached([this, key, dir, backups, root = st.root] {
    auto found = saveCopies(backups);
    int64_t bytes = isDir(dir) ? diskBytes(dir) : -1, free = freeSpace(root);
    defer([this, key, found = std::move(found), bytes, free] {
      surveying = false;
      surveyKey = key;
      copies = found;
      buildBytes = bytes;
      freeBytes = free;
    });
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
  (void)startDetached([this, backups, copy, date, patterns, rev, dir = repoDir()] {
    saveRoots roots = saveRootsFor(dir);
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    sentence failed;
    bool ok = putBack(copy, roots, matchSaves(patterns, roots), backups, copyName(osfile::localTime(now), rev), failed);
    std::string said = ok ? format(tr("Your saves of %s are back; the ones before are kept as a copy."), date.c_str())
                          : failed.shown;
    defer([this, said] {
      msg = said;
      surveysAsked++;
    });
  });
}
