// Lexical paths on both systems, and the text helpers whose exact output others rely on.
#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/text.h"

TEST(Paths, CleanAndJoinOnLinux) {
  const osStyle posix = osStyle::posix;
  struct row {
    const char* in;
    const char* want;
  } rows[] = {
      {"", "."},    {"a//b", "a/b"},      {"/a/./b/", "/a/b"}, {"a/../..", ".."},
      {"/..", "/"}, {"a/b/../../c", "c"}, {"./", "."},         {"a\\b", "a\\b"},
  };
  for (auto& r : rows) EXPECT_EQ(cleanPath(r.in, posix), r.want) << r.in;
  EXPECT_EQ(joinPath("/d", "top/../../x", posix), "/x");
  EXPECT_EQ(joinPath("/d", "sub/..", posix), "/d");
  EXPECT_EQ(joinPath(".", "corvane", posix), "corvane");
  EXPECT_EQ(baseName("owner/project/", posix), "project");
}

TEST(Paths, CleanAndJoinOnWindows) {
  const osStyle win = osStyle::windows;
  struct row {
    const char* in;
    const char* want;
  } rows[] = {
      {"C:\\Games\\Title\\", "C:\\Games\\Title"},      {"C:/a/b", "C:\\a\\b"}, {"C:", "C:."}, {"C:\\..\\x", "C:\\x"},
      {"\\\\host\\share\\a\\..", "\\\\host\\share\\"},
  };
  for (auto& r : rows) EXPECT_EQ(cleanPath(r.in, win), r.want) << r.in;
  EXPECT_EQ(joinPath("C:\\Steam", "steamapps\\common\\Game", win), "C:\\Steam\\steamapps\\common\\Game");
}

TEST(Text, SlugTrimLowerDuration) {
  EXPECT_EQ(slug("Some Game: Part II"), "some-game-part-ii");
  EXPECT_EQ(slug("--!!--"), "");
  EXPECT_EQ(slug("Title (x)"), "title-x");
  EXPECT_EQ(trim("\u00a0 a b \t\n"), "a b");
  EXPECT_EQ(lower("GAME.ZIP \u00c9T\u00c9"), "game.zip \u00e9t\u00e9");
  struct row {
    int64_t s;
    const char* want;
  } rows[] = {{0, "0s"}, {59, "59s"}, {240, "4m0s"}, {754, "12m34s"}, {3723, "1h2m3s"}, {3605, "1h0m5s"}};
  for (auto& r : rows) EXPECT_EQ(durationText(r.s), r.want);
}

// One pass: what a value brings in is never filled again, and what is no placeholder stays.
TEST(Text, FillPlaceholdersOnce) {
  struct row {
    const char* s;
    const char* game;
    const char* choices;
    const char* want;
  } rows[] = {
      {"--game={game}", "/g", "a,b", "--game=/g"},
      {"{game}:{choices}{game}", "/g", "a", "/g:a/g"},
      {"{game}", "/x/{choices}", "a", "/x/{choices}"},
      {"{choices}", "{game}", "{game}", "{game}"},
      {"{gam}{game", "/g", "a", "{gam}{game"},
      {"{{game}}", "/g", "a", "{/g}"},
      {"", "/g", "a", ""},
  };
  for (auto& r : rows) EXPECT_EQ(fillPlaceholders(r.s, {{"{game}", r.game}, {"{choices}", r.choices}}), r.want) << r.s;
}

// One character each way, ASCII and beyond it; what has no other case stays.
TEST(Text, CaseOfOneRune) {
  struct row {
    char32_t c, lower, upper;
  } rows[] = {
      {U'a', U'a', U'A'},
      {U'Z', U'z', U'Z'},
      {U'1', U'1', U'1'},
      {U'@', U'@', U'@'},
      {U'\u00e9', U'\u00e9', U'\u00c9'},
      {U'\u00c9', U'\u00e9', U'\u00c9'},  // é É
      {U'\u0436', U'\u0436', U'\u0416'},  // ж Ж
      {U'\u00df', U'\u00df', U'\u00df'},  // ß: its upper case is two letters, not one
      {U'\u65e5', U'\u65e5', U'\u65e5'},  // 日
  };
  for (auto& r : rows) {
    EXPECT_EQ(lowerRune(r.c), r.lower) << uint32_t(r.c);
    EXPECT_EQ(upperRune(r.c), r.upper) << uint32_t(r.c);
  }
}

TEST(Text, RunesReplaceInvalidBytes) {
  auto r = runes("a\xff\xe2\x80\xa6");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1], 0xFFFDu);
  EXPECT_EQ(r[2], 0x2026u);
  auto cut = runes("\xe2\x80");  // a character cut short: one replacement per byte
  EXPECT_EQ(cut.size(), 2u);
}

// Text for the clipboard: valid UTF-8 passes whole, each invalid byte is U+FFFD, NUL goes.
TEST(Text, CleanTextForTheClipboard) {
  const std::string bad = "\xef\xbf\xbd";
  struct row {
    std::string in, want;
  } rows[] = {
      {"plain \u00e9t\u00e9 \u2713 \U0001F600\n", "plain \u00e9t\u00e9 \u2713 \U0001F600\n"},
      {std::string("before\0after", 12), "beforeafter"},
      {"a\xff"
       "b",
       "a" + bad + "b"},
      {"cut \xe2\x80", "cut " + bad + bad},
      {"\xc0\xaf overlong", bad + bad + " overlong"},
      {"\xed\xa0\x80 surrogate", bad + bad + bad + " surrogate"},
      {"\xef\xbf\xbd stays", bad + " stays"},
  };
  for (auto& r : rows) EXPECT_EQ(cleanText(r.in), r.want) << r.in;
}

// An outside text cut for the screen: whole characters only, an ellipsis where it was cut.
TEST(Text, BoundedCutsBeforeACharacterAndMarksTheCut) {
  const std::string e = "\u00e9", check = "\u2713", more = "\u2026";
  struct row {
    std::string in;
    size_t most;
    std::string want;
  } rows[] = {
      {"", 4, ""},
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd" + more},
      {"abc" + e, 4, "abc" + more},  // five bytes in four: the é does not fit whole
      {"ab" + e + "x", 4, "ab" + e + more},
      {"abc" + e + "x", 4, "abc" + more},  // a cut inside the é leaves it out whole
      {"a" + check + "b", 3, "a" + more},  // back over two continuation bytes
      {"a" + check + "b", 4, "a" + check + more},
      {"\xff\xfe\xfd\xfc\xfb", 2, "\xff\xfe" + more},  // bytes that are not UTF-8 are cut anywhere
      {std::string(5000, 'w'), shownBytes, std::string(shownBytes, 'w') + more},
  };
  for (auto& r : rows) EXPECT_EQ(bounded(r.in, r.most), r.want) << r.in << " in " << r.most;
  EXPECT_EQ(bounded(std::string(shownBytes, 'x')), std::string(shownBytes, 'x'));
}
