// The known-copy check as the player meets it: a game folder with a file of a gigabyte is
// hashed aside while the frame loop keeps answering and the start screen shows how far it
// has come; the verdict then names the file and turns the Build button into "Build anyway",
// and neither a later check nor the next run reads the file again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "locate/known.h"
#include "frame/loop.h"
#include "support.h"

namespace {

// The texts of one frame drawn now.
std::vector<ui::kit::placedText> frame(frameLoop& f) {
  std::vector<ui::kit::placedText> placed;
  f.kit.placed = &placed;
  canvas c(1);
  f.draw(c.cr);
  f.kit.placed = nullptr;
  return placed;
}

// Makes m current with its game in `game`, and ticks until the check has its verdict.
void checkAgain(frameLoop& f, const manifest& m, const std::string& game) {
  App& a = f.a;
  a.load(m);
  a.st.game = game;
  f.update();
  for (int i = 0; i < 1000 && a.copy == App::copyIs::checking; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    f.update();
  }
}

bool drawn(const std::vector<ui::kit::placedText>& placed, std::string_view start) {
  for (auto& t : placed)
    if (t.s.starts_with(start)) return true;
  return false;
}

TEST(KnownCopy, AHugeFileIsHashedAsideWhileTheWindowAnswers) {
  tempHome h;
  fakeWindow w;
  App a;
  frameLoop f(a);
  a.win = &w;
  std::string game = h.path("game");
  writeText(game + "/small.pak", "small");
  // A sparse gigabyte: the disk holds none of it, yet every byte is read to hash it.
  {
    int fd = openFile(game + "/huge.pak", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, int64_t(1) << 30), 0);
    close(fd);
  }
  manifest m;
  m.repo = "o/p";
  m.game.name = "The Game";
  m.game.files = {"small.pak", "huge.pak"};
  m.game.known = {{"USA 1.0", {{"small.pak", std::string(64, 'a')}, {"huge.pak", std::string(64, 'b')}}}};
  a.load(m);
  a.st.game = game;

  f.update();
  // The tick that started the check has returned; its verdict can come only through a later one.
  EXPECT_EQ(a.copy, App::copyIs::checking);
  bool sawProgress = false;
  int ticks = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (a.copy == App::copyIs::checking && std::chrono::steady_clock::now() < until) {
    f.update();
    ticks++;
    if (a.copy == App::copyIs::checking && drawn(frame(f), "Checking your copy of the game: ")) sawProgress = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(a.copy, App::copyIs::unknown);
  EXPECT_TRUE(sawProgress);
  EXPECT_GT(ticks, 1);  // the loop kept ticking while the file was read
  EXPECT_EQ(a.copyText, "This copy is not one the project knows (it knows USA 1.0): small.pak differs.");

  auto placed = frame(f);
  EXPECT_TRUE(drawn(placed, "Build anyway"));
  EXPECT_TRUE(drawn(placed, a.copyText));

  // The same folder again (another project, then this one): the kept digests answer at once.
  checkAgain(f, m, game);
  EXPECT_EQ(a.copy, App::copyIs::unknown);
  EXPECT_EQ(a.hashes->hashed(), 2);

  // The next run: the digests kept in the configuration folder answer, nothing is read.
  App next;
  frameLoop fn(next);
  next.win = &w;
  checkAgain(fn, m, game);
  EXPECT_EQ(next.copy, App::copyIs::unknown);
  EXPECT_EQ(next.copyText, a.copyText);
  EXPECT_EQ(next.hashes->hashed(), 0);
}

TEST(KnownCopy, AManifestWithoutKnownCopiesChecksNothing) {
  tempHome h;
  fakeWindow w;
  App a;
  frameLoop f(a);
  a.win = &w;
  writeText(h.path("game/small.pak"), "small");
  manifest m;
  m.repo = "o/p";
  m.game.files = {"small.pak"};
  a.load(m);
  a.st.game = h.path("game");
  f.update();
  EXPECT_EQ(a.copy, App::copyIs::none);
  EXPECT_FALSE(a.hashes);
  EXPECT_TRUE(drawn(frame(f), "Build my corvane"));
}

}  // namespace
