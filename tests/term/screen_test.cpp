// term::Screen against tmux: the recorded output of real tools (tests/fixtures/term, and the
// Windows console's captures in tests/fixtures/conpty) read in reads of every size must give
// the lines and log text that tmux shows of the same bytes; then a table of the sequences
// that matter (redraws, spinners, wraps, colours, the alternate screen) and the bounds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "term/screen.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Lines with trailing blanks removed, trailing empty lines left out: what the comparison with
// tmux ignores.
std::vector<std::string> normalised(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out.push_back(l);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

struct rendered {
  std::string log;
  std::vector<std::string> lines;  // finished, then live
};

rendered feedIn(const std::string& bytes, size_t read) {
  term::Screen s;
  rendered r;
  for (size_t i = 0; i < bytes.size(); i += read) {
    s.feed(std::string_view(bytes).substr(i, read));
    r.log += s.takeLog();
    for (term::line& l : s.takeFinished()) r.lines.push_back(std::move(l.text));
  }
  r.log += s.liveLog();
  for (term::line& l : s.live()) r.lines.push_back(std::move(l.text));
  return r;
}

std::string joinLines(const std::vector<std::string>& ls) {
  std::string s;
  for (const std::string& l : ls) s += l + "\n";
  return s;
}

TEST(Screen, realToolsRenderAsTmuxShowsThem) {
  const std::string dir = std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/";
  const char* names[] = {"term/cmake_ninja",
                         "term/cmake_ninja_fail",
                         "term/make",
                         "term/npm_install",
                         "term/tqdm_rich",
                         "term/git_clone",
                         "term/curl",
                         "term/tput",
                         "term/gcc_urls_st",
                         "term/gcc_urls_bel",
                         "term/wrap",
                         "conpty/pwsh7_win11_24h2_startup_167x22",
                         "conpty/pwsh7_win11_24h2_type_foo_167x22",
                         "conpty/pwsh746_win11_startup_175x17"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string bytes = readFile(dir + name + ".bin");
    ASSERT_FALSE(bytes.empty());
    std::vector<std::string> want = normalised(readFile(dir + name + ".tmux.txt"));
    for (size_t read : {size_t(4096), size_t(7), size_t(1)}) {
      SCOPED_TRACE(read);
      rendered r = feedIn(bytes, read);
      EXPECT_EQ(normalised(r.log), want);
      EXPECT_EQ(normalised(joinLines(r.lines)), want);
    }
  }
}

TEST(Screen, sequencesOfRealTools) {
  struct row {
    const char* what;
    std::string in;
    std::vector<std::string> lines;  // finished, then live
  } rows[] = {
      {"cursor-up redraws a block in place", "a 1\r\nb 1\r\n\x1b[2Aa 2\r\nb 2\r\n", {"a 2", "b 2", ""}},
      {"column 1 moves the spinner back",
       "\xe2\xa0\x99\x1b[1G\x1b[0K\xe2\xa0\xb9\x1b[1G\x1b[0Kadded 3\r\n",
       {"added 3", ""}},
      {"ESC(B is a character set, not text", "\x1b[1mx\x1b(B\x1b[my\r\n", {"xy", ""}},
      {"a hyperlink ended by ST", "[\x1b]8;;http://e/\x1b\\-Wx\x1b]8;;\x1b\\]\r\n", {"[-Wx]", ""}},
      {"a hyperlink ended by BEL", "[\x1b]8;;http://e/\x07-Wx\x1b]8;;\x07]\r\n", {"[-Wx]", ""}},
      {"ninja's status line, no line feed", "\r[2/4] a\x1b[K\r[3/4] b\x1b[K", {"[3/4] b"}},
      {"a tab to the next stop of 8", "ab\tc\r\n", {"ab      c", ""}},
      {"a wrapped row joins the next", std::string(300, 'x') + "\r\n", {std::string(300, 'x'), ""}},
      {"a row of exactly the width does not", std::string(250, 'x') + "\r\ny\r\n", {std::string(250, 'x'), "y", ""}},
      {"the alternate screen leaves the main one as it was", "main\r\n\x1b[?1049hfull\x1b[?1049l", {"main", ""}},
      {"erase to the end of the line", "long text\rab\x1b[K\r\n", {"ab", ""}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    for (size_t read : {r.in.size(), size_t(1)}) EXPECT_EQ(feedIn(r.in, read).lines, r.lines);
  }
}

TEST(Screen, linesScrolledOffAreFinishedOnce) {
  term::Screen s(3, 10);
  s.feed("1\r\n2\r\n3\r\n4\r\n");
  EXPECT_EQ(s.takeLog(), "1\n2\n");
  std::vector<term::line> f = s.takeFinished();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].text, "1");
  EXPECT_EQ(f[1].text, "2");
  EXPECT_TRUE(s.takeFinished().empty());
  EXPECT_EQ(s.takeLog(), "");
  std::vector<term::line> live = s.live();
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[0].text, "3");
  EXPECT_EQ(live[2].text, "");
  EXPECT_EQ(s.liveLog(), "3\n4\n");
  // A line wrapped over the top keeps its scrolled-off part in front of what is still shown.
  s.feed(std::string(25, 'w'));
  EXPECT_EQ(s.takeLog(), "3\n4\n");
  EXPECT_EQ(s.takeFinished().size(), 2u);
  s.feed(std::string(10, 'w'));
  EXPECT_EQ(s.takeLog(), std::string(10, 'w'));  // its line end comes with its last row
  EXPECT_TRUE(s.takeFinished().empty());
  ASSERT_EQ(s.live().size(), 1u);
  EXPECT_EQ(s.live()[0].text, std::string(35, 'w'));
  EXPECT_EQ(s.liveLog(), std::string(25, 'w') + "\n");
}

TEST(Screen, drawnLinesAreTheRedrawnOnes) {
  term::Screen s;
  s.feed("one\r\ntwo\r\n");
  EXPECT_EQ(s.takeDrawn(), (std::vector<size_t>{0, 1}));
  EXPECT_TRUE(s.takeDrawn().empty());
  s.feed("\x1b[2A\rONE");  // up two rows, redrawn in place
  std::vector<size_t> drawn;
  std::vector<term::line> live = s.takeLive(drawn);
  EXPECT_EQ(drawn, (std::vector<size_t>{0}));
  EXPECT_EQ(live[0].text, "ONE");
  EXPECT_TRUE(s.takeDrawn().empty());
}

TEST(Screen, redAndYellowAreKept) {
  term::Screen s;
  // GCC's bold red and magenta, ninja's plain red, a 256-colour orange, 24-bit yellow.
  // A space written in red is red (the cell is); the blank after it is not.
  s.feed(
      "\x1b[01;31m\x1b[Kerror: \x1b[m\x1b[Kx \x1b[01;35mwarning:\x1b[m \x1b[31mF\x1b[0m \x1b[38;5;214mo\x1b[m"
      " \x1b[38;2;250;220;0my\x1b[m");
  term::line l = s.live()[0];
  EXPECT_EQ(l.text, "error: x warning: F o y");
  using term::tint;
  std::vector<term::tintSpan> want = {
      {0, 7, tint::red}, {18, 19, tint::red}, {20, 21, tint::yellow}, {22, 23, tint::yellow}};
  EXPECT_EQ(l.tints, want);
}

TEST(Screen, linesAreBounded) {
  term::Screen s(50, 250, 100);
  std::string huge(200000, 'z');
  s.feed(huge + "\r\n");
  for (const term::line& l : s.live()) EXPECT_LE(l.text.size(), 100u);
  s.feed(std::string(60, '\n'));
  std::vector<term::line> f = s.takeFinished();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f[0].text, std::string(100, 'z'));
  std::string log = s.takeLog();
  log += s.liveLog();  // the log gets every byte
  EXPECT_TRUE(log.compare(0, huge.size() + 1, huge + "\n") == 0);
  EXPECT_EQ(log.find_first_not_of('\n', huge.size()), std::string::npos);
  // Wide characters are cut whole.
  term::Screen w(50, 250, 10);
  w.feed("\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2");
  EXPECT_EQ(w.live()[0].text, "\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2");
}

}  // namespace
