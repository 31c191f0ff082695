// A rebuild through the real program: at the revision its folder is still wholly at, nothing
// is downloaded and no file of the source is written again; once a file is changed by hand,
// the archive is downloaded and only that file is written.
#include <map>
#include <optional>

#include "pipeline/record.h"
#include "world.h"

namespace {
const std::string repo = "hardening/proj";

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) n++;
  return n;
}

// One build with -build to its end, the window closed after it. The state's record of the
// archives is taken out first, so its return shows the build's end was saved.
void buildOnce(world& w, size_t nth) {
  std::string state = slurp(w.stateFile("proj"));
  if (size_t at = state.find(",\n  \"archives\""); at != state.npos)
    put(w.stateFile("proj"), state.substr(0, at) + "\n}");
  w.launch(HARDENING_LAUNCHER, {"-build"});
  ASSERT_TRUE(eventually([&] { return count(w.runningLog(), "setup exit 0") >= nth; }, ms(60000))) << w.runningLog();
  ASSERT_TRUE(
      eventually([&] { return slurp(w.stateFile("proj")).find("\"archives\"") != std::string::npos; }, ms(10000)))
      << slurp(w.stateFile("proj"));
  EXPECT_EQ(w.close(), 0);
}

size_t archiveRequests(world& w) {
  size_t n = 0;
  for (auto& p : w.github.requests()) n += p.starts_with("/" + repo + "/archive/");
  return n;
}

std::map<std::string, std::optional<fileStamp>> stamps(const std::string& dir, const std::vector<std::string>& rels) {
  std::map<std::string, std::optional<fileStamp>> out;
  for (auto& r : rels) out[r] = stampOf(dir + "/" + r);
  return out;
}
}  // namespace

TEST(Rebuild, AtTheSameRevisionNothingIsDownloadedOrWritten) {
  world w(repo, "");
  std::string src = w.dir + "/project";
  std::vector<std::string> files{"setup.sh", "src/a.c", "src/b.c", "include/a.h"};
  put(src + "/setup.sh", "#!/bin/bash\necho '[1/1] Built'\nprintf '#!/bin/sh\\n' > 'Play Proj.sh'\n");
  put(src + "/src/a.c", "int a;\n");
  put(src + "/src/b.c", "int b;\n");
  put(src + "/include/a.h", "#pragma once\n");
  w.github.repo(repo, src);
  put(w.buildRoot() + "/proj/game/game.dat", "sample game data\n");
  std::string dest = w.buildRoot() + "/proj";

  buildOnce(w, 1);
  ASSERT_EQ(archiveRequests(w), 1u);
  auto first = stamps(dest, files);
  for (auto& [r, s] : first) ASSERT_TRUE(s) << r;
  auto record = stampOf(dest + "/" + unpackRecordName);
  ASSERT_TRUE(record);

  buildOnce(w, 2);  // and what the folder came from is still known
  EXPECT_EQ(archiveRequests(w), 1u);
  EXPECT_EQ(stamps(dest, files), first);
  EXPECT_EQ(stampOf(dest + "/" + unpackRecordName), record);
  EXPECT_EQ(count(slurp(w.buildLog()), "hardening/proj is still at main: nothing downloaded"), 1u)
      << slurp(w.buildLog());

  // A file changed by hand: the archive again, and that file alone written.
  put(dest + "/src/b.c", "changed by hand\n");
  fs::last_write_time(dest + "/src/b.c", fs::last_write_time(dest + "/src/b.c") - std::chrono::hours(1));
  auto edited = stamps(dest, files);
  buildOnce(w, 3);
  EXPECT_EQ(archiveRequests(w), 2u);
  auto third = stamps(dest, files);
  EXPECT_EQ(slurp(dest + "/src/b.c"), "int b;\n");
  for (auto& r : files) {
    if (r == "src/b.c") {
      EXPECT_NE(third[r], edited[r]) << r;
    } else {
      EXPECT_EQ(third[r], first[r]) << r;
    }
  }
}
