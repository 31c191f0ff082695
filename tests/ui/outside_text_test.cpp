// Texts from outside at hostile sizes (a release tag, a fetched manifest's texts, a setup's
// reason and step, a notice) on every screen that shows them: a frame hands the shaper a
// bounded number of bytes whatever their size, and a frame that shows the same again lays
// nothing out afresh. Work is counted in bytes shaped, never in time.
#include "screen.h"

namespace {

// Two megabytes of words, some of them not ASCII, and no line end.
std::string huge() {
  std::string s;
  while (s.size() < (2 << 20)) s += "W\u00f6rter und words ";
  return s;
}

// Far more than any screen shows of a text, far less than the texts above.
constexpr uint64_t boundedWork = 32 << 10;

}  // namespace

TEST_F(screenTest, outsideTextsOfMegabytesDrawInBoundedWork) {
  const std::string big = huge();
  struct row {
    const char* what;
    std::function<void(App&)> set;
  } rows[] = {
      {"the failure reason",
       [&](App& a) {
         a.scr = screenFail;
         a.view.with([&](buildView& v) { v.reason = big; });
       }},
      {"the step text",
       [&](App& a) {
         a.scr = screenWork;
         a.view.with([&](buildView& v) { v.step = 2, v.steps = 5, v.stepText = big; });
       }},
      {"a release tag from the update check", [&](App& a) { a.newTag = big; }},
      {"a fetched manifest's title", [&](App& a) { a.m.title = big; }},
      {"its note", [&](App& a) { a.m.note["default"] = big; }},
      {"its game's name", [&](App& a) { a.m.game.name = big; }},
      {"its game's files", [&](App& a) { a.m.game.files = {big}; }},
      {"its choices",
       [&](App& a) {
         a.scr = screenChoose, a.m.choices = {{"a", big, big}, {"b", big, ""}};
       }},
      {"the notice", [&](App& a) { a.msg = "Couldn't get X Port: " + big; }},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    a.m = manifest{};
    a.m.repo = "o/p";
    a.scr = screenStart;
    a.view.with([](buildView& v) { v.reason = v.stepText = ""; });
    a.newTag = a.msg = "";
    kit.layouts.clear();
    r.set(a);
    uint64_t before = kit.shaped;
    draw();
    uint64_t first = kit.shaped - before;
    EXPECT_LT(first, boundedWork);
    draw();
    uint64_t second = kit.shaped - before - first;
    EXPECT_LT(second, first);  // the same frame again: what was wrapped or shortened is kept
  }
}

// The kept layouts follow what the screen shows: a changed reason is drawn afresh, and the
// whole reason stays in the record for the log.
TEST_F(screenTest, aChangedTextIsLaidOutAgain) {
  a.scr = screenFail;
  a.view.with([](buildView& v) { v.reason = huge(); });
  draw();
  EXPECT_EQ(a.view.copy().reason.size(), huge().size());
  a.view.with([](buildView& v) { v.reason = "The game files are incomplete"; });
  draw();
  EXPECT_TRUE(showsText("The game files are incomplete", 16, fontRegular, ink, bg));
  EXPECT_EQ(at(100, 190), bg);  // one line now: nothing left of the long reason below it
}
