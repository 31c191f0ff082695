// Clean as a table of cases; the streaming Cleaner against Clean of the whole for every split
// of realistic outputs, of real pseudo-console captures in the reads they came in, and of many
// random inputs made of the bytes that matter.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "term/term.h"

namespace {

using term::Clean;
using term::Cleaner;

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The whole stream through a Cleaner, cut at the given offsets (ascending).
std::string streamed(std::string_view s, const std::vector<size_t>& cuts, bool scanner = true) {
  Cleaner c(scanner);
  std::string out;
  size_t from = 0;
  for (size_t cut : cuts) {
    out += c.feed(s.substr(from, cut - from));
    from = cut;
  }
  out += c.feed(s.substr(from));
  out += c.flush();
  return out;
}

std::string byteByByte(std::string_view s, bool scanner = true) {
  std::vector<size_t> cuts;
  for (size_t i = 1; i < s.size(); ++i) cuts.push_back(i);
  return streamed(s, cuts, scanner);
}

bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

const std::string E = "\x1b";
const std::string BEL = "\x07";

TEST(Clean, Table) {
  struct Row {
    std::string in, want;
  };
  const Row rows[] = {
      // cursor forward
      {"a" + E + "[3Cb", "a   b"},
      {E + "[C", " "},
      {E + "[0C", ""},
      {E + "[003C", "   "},
      {"x" + E + "[99999999999999999999Cy", "x y"},  // too many digits to read: one space
      // No move goes past the terminal's 250 columns, however large the count.
      {E + "[100000000C", std::string(250, ' ')},
      {E + "[65536C", std::string(250, ' ')},
      {E + "[251C", std::string(250, ' ')},
      {E + "[250C", std::string(250, ' ')},
      {E + "[249C", std::string(249, ' ')},
      {E + "[9223372036854775807C", std::string(250, ' ')},  // the largest readable count
      {E + "[0000000000000000000000000000005C", "     "},    // leading zeros read as nothing
      // Counts that cannot be read give one space, even where a multiply would wrap past
      // 2^64 into a small count.
      {E + "[9223372036854775808C", " "},
      {E + "[20000000000000000000C", " "},
      {E + "[18446744073709551617C", " "},
      {"a" + E + "[36893488147419103232Cb", "a b"},  // 2^65
      // row starts
      {"x" + E + "[12;1Hy", "x\ny"},
      {E + "[1;1H", "\n"},
      {E + "[H", ""},
      {E + "[;1H", ""},      // no row number: a plain cursor move, removed
      {E + "[12;2Hz", "z"},  // not column 1: removed
      {E + "[12;10H", ""},
      // the rest of the known sequences
      {E + "[?25l" + E + "[32mok" + E + "[0m", "ok"},
      {E + "]0;Title" + BEL + "done", "done"},
      {E + "]0;Title" + "done", E + "]0;Titledone"},
      {E + "]0;a\nb" + BEL + "c", "c"},  // a title runs over line feeds up to the bell
      {E + "=" + E + ">", ""},
      {E + "[38:5:1mred", E + "[38:5:1mred"},
      {E + "[1;2;3;?;;m" + E + "[K" + E + "[2J" + E + "[?1049h", ""},
      {E + "[75X", ""},
      {E + "[1;40H", ""},
      // CR and LF
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\rb"},
      {"a\r\r\nb", "a\r\nb"},
      {"\r\n\r\n", "\n\n"},
      {"\n\r", "\n\r"},
      // what is left of control characters passes
      {"a\tb", "a\tb"},
      {E + "7x" + E + "8", E + "7x" + E + "8"},
      {E + "[3", E + "[3"},
      {E, E},
      {E + "]0;never ends", E + "]0;never ends"},
      {E + "[12;1", E + "[12;1"},
      {"x\r", "x\r"},
      // the passes one after another: a removal can bring two pieces together
      {E + E + "[0C[12;1H", "\n"},  // pass 1 joins what pass 2 then matches
      {E + "[1" + E + "[0C;1H", "\n"},
      {E + "[3" + E + "[0Cm", ""},  // pass 1 joins what pass 3 then matches
      {E + E + "[0C=", ""},
      {E + "[" + E + "[0C0C", ""},  // pass 1 does not rescan its result; pass 3 removes it
      {"\r" + E + "[0m\n", "\n"},   // pass 3 joins a CR LF for pass 4
      {"\r" + E + "[0C\n", "\n"},
      {"\r" + E + "[5;1H", "\n"},  // pass 2 makes the LF of a CR LF
      {E + "[12;1" + E + "[0CH", "\n"},
      {E + "]t" + E + "[3Cx" + BEL + "y", "y"},    // spaces inside a title go with it
      {E + "]t" + E + "[4;1Hx" + BEL + "y", "y"},  // and so does a line feed of pass 2
      {E + "]t" + E + "[32mx", E + "]tx"},         // no bell: the colour inside is removed
      {E + "[0C" + E + "[0C", ""},
      {E + "[32" + E + "[0C" + E + "[0Cm", ""},
      {E + "[1;1" + E + "[1;1H", E + "[1;1\n"},
      // bytes that are not UTF-8 are bytes like any other
      {E + "]0;\xff\xfe" + BEL + "ok\xff", "ok\xff"},
      {"Gr\xc3\xbc\xc3\x9f"
       "e " +
           E + "[1m\xe4\xb8\x96" + E + "[m",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe4\xb8\x96"},
      {"", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Clean(r.in), r.want) << testing::PrintToString(r.in);
    // The streaming cleaner, in both of its ways, for every split in two and three.
    for (bool scanner : {true, false})
      for (size_t i = 0; i <= r.in.size(); ++i)
        for (size_t j = i; j <= r.in.size(); ++j)
          ASSERT_EQ(streamed(r.in, {i, j}, scanner), r.want)
              << testing::PrintToString(r.in) << " cut at " << i << "," << j << " scanner " << scanner;
  }
}

// Realistic outputs: colours, cursor moves, a window title, a CR progress counter, step lines
// and multi-byte text.
std::vector<std::string> samples() {
  std::vector<std::string> s;
  s.push_back(E + "[?25l" + E + "[2J" + E + "[m" + E + "[H" + E + "]0;Administrator: pwsh" + BEL + E + "[?25h" +
              "[1/4] Getting the sources\r\n" + E + "[32mOK" + E + "[0m\r\n" + "[2/4] Building" + E + "[5Cfast\r\n" +
              E + "[12;1H" + "Downloading  10%\r" + "Downloading  55%\r" + "Downloading 100%\r\n" + E +
              "[1;31merror:" + E + "[m something\r\n");
  s.push_back(E + "[1m/src/game/main.cpp:12:5:" + E + "[m " + E + "[1;35mwarning: " + E + "[m" + E +
              "[1munused variable 'x' [" + E + "[1;35m-Wunused-variable" + E + "[m" + E + "[1m]" + E +
              "[m\r\n   12 |     int " + E + "[1;35mx" + E + "[m;\r\n      |         " + E + "[1;35m^" + E + "[m\r\n" +
              "[ 42%] " + E + "[32mBuilding CXX object src/CMakeFiles/game.dir/render.cpp.o" + E + "[0m\r\n");
  s.push_back("Grüße aus Köln — 世界 🎮 " + E + "[33mgelb" + E + "[0m\r\n" + E + "[3C→" + E + "[7;1H" + "ünïcödé\r\n" +
              E + "=" + E + ">" + "[3/4] Schritt drei\r\n");
  return s;
}

TEST(Cleaner, EverySplitOfRealisticOutput) {
  for (const std::string& s : samples()) {
    std::string want = Clean(s);
    ASSERT_EQ(streamed(s, {}), want);
    ASSERT_EQ(byteByByte(s), want);
    ASSERT_EQ(byteByByte(s, false), want);
    for (size_t i = 0; i <= s.size(); ++i) ASSERT_EQ(streamed(s, {i}), want) << "cut at " << i;
    for (size_t i = 0; i <= s.size(); ++i) ASSERT_EQ(streamed(s, {i}, false), want) << "cut at " << i;
    for (size_t i = 0; i <= s.size(); i += 7)
      for (size_t j = i; j <= s.size(); ++j) ASSERT_EQ(streamed(s, {i, j}), want) << i << "," << j;
  }
}

TEST(Cleaner, FeedsWholeCharacters) {
  for (const std::string& s : samples()) {
    for (size_t step = 1; step < 9; ++step) {
      Cleaner c;
      for (size_t i = 0; i < s.size(); i += step) {
        std::string out = c.feed(std::string_view(s).substr(i, step));
        EXPECT_TRUE(validUtf8(out)) << testing::PrintToString(out);
      }
      EXPECT_TRUE(validUtf8(c.flush()));
    }
  }
}

struct Capture {
  std::string name, whole;
  std::vector<std::string> reads;
};

std::vector<Capture> captures() {
  std::vector<Capture> all;
  for (const char* name :
       {"pwsh7_win11_24h2_startup_167x22", "pwsh7_win11_24h2_type_foo_167x22", "pwsh746_win11_startup_175x17"}) {
    std::string base = std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/conpty/" + name;
    Capture c{name, readFile(base + ".bin"), {}};
    std::ifstream lines(base + ".chunks.jsonl");
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) c.reads.push_back(nlohmann::json::parse(line).get<std::string>());
    all.push_back(c);
  }
  return all;
}

TEST(Cleaner, ConsoleCapturesInTheirReads) {
  for (const Capture& c : captures()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.reads.empty());
    std::string joined;
    for (const std::string& r : c.reads) joined += r;
    ASSERT_EQ(joined, c.whole);
    std::string want = Clean(c.whole);
    Cleaner cl;
    std::string got;
    for (const std::string& r : c.reads) got += cl.feed(r);
    got += cl.flush();
    EXPECT_EQ(got, want);
    for (size_t i = 0; i <= c.whole.size(); ++i) ASSERT_EQ(streamed(c.whole, {i}), want) << i;
    for (size_t i = 0; i <= c.whole.size(); ++i) ASSERT_EQ(streamed(c.whole, {i}, false), want) << i;
    EXPECT_EQ(byteByByte(c.whole), want);
    EXPECT_EQ(byteByByte(c.whole, false), want);
  }
  // What the captures clean to: blank screen lines and the typed text, no sequence left.
  auto all = captures();
  EXPECT_EQ(Clean(all[0].whole), std::string(21, '\n') + std::string(21, '\n'));
  EXPECT_EQ(Clean(all[2].whole), std::string(16, '\n'));
  EXPECT_EQ(Clean(all[1].whole).find('\x1b'), std::string::npos);
}

TEST(Cleaner, SplitCrLfAndStepLine) {
  Cleaner c;
  EXPECT_EQ(c.feed("done\r"), "done");
  EXPECT_EQ(c.feed("\n[2/5] Next" + E), "\n[2/5] Next");
  EXPECT_EQ(c.feed("[3"), "");
  EXPECT_EQ(c.feed("2mgreen" + E + "[0m\r\n"), "green\n");
  EXPECT_EQ(c.flush(), "");
}

TEST(Cleaner, FlushLeavesTheTailAsItIs) {
  for (const std::string& tail : {E + "[3", E, E + "[12;1", E + "]0;title", std::string("\r"), std::string("\xe4\xb8"),
                                  E + "[", "a" + E + "[?25"}) {
    Cleaner c;
    std::string got = c.feed("text" + tail);
    got += c.flush();
    EXPECT_EQ(got, "text" + tail) << testing::PrintToString(tail);
    EXPECT_EQ(got, Clean("text" + tail));
  }
  Cleaner c;
  EXPECT_EQ(c.feed(E + "]0;t" + E + "[32mx"), "");  // the bell may still come
  EXPECT_EQ(c.flush(), E + "]0;tx");                // it did not: the colour inside goes
  EXPECT_EQ(c.feed("after"), "after");              // and the cleaner can go on
}

// The bound on what is held back: a sequence still open after kMaxHeld bytes is given up, so
// the screen does not wait for a bell that may never come.
TEST(Cleaner, GivesUpOnAnEndlessSequence) {
  std::string title = E + "]8;;https://example.org/" + std::string(term::kMaxHeld, 'x');
  Cleaner c;
  std::string early = c.feed(title + " more text\r\n");
  EXPECT_FALSE(early.empty());
  std::string whole = early + c.feed(E + "[1mbold" + E + "[m\r\n") + c.flush();
  std::string s = title + " more text\r\n" + E + "[1mbold" + E + "[m\r\n";
  EXPECT_EQ(whole, Clean(s));  // no bell ever: the same as Clean
  // With a bell past the bound the stream keeps the text, and every split agrees.
  std::string late = title + BEL + "end";
  std::string want = streamed(late, {});
  EXPECT_EQ(want, late);
  for (size_t i = 0; i <= late.size(); i += 97) EXPECT_EQ(streamed(late, {i}), want);
  // A sequence of kMaxHeld bytes is still cleaned exactly; one byte more is not.
  std::string near = E + "]0;" + std::string(term::kMaxHeld - 5, 'y') + BEL;
  ASSERT_EQ(near.size(), term::kMaxHeld);
  EXPECT_EQ(streamed(near + "ok", {100, 3000}), "ok");
  EXPECT_EQ(Clean(near + "ok"), "ok");
  std::string over = E + "]0;" + std::string(term::kMaxHeld - 4, 'y') + BEL + "ok";
  EXPECT_EQ(streamed(over, {100, 3000}), over);
  // The bound counts what the earlier passes made of the text: cursor moves inside a title
  // can take it over the bound. Both ways of the cleaner agree on that, at every split.
  std::string grown = E + "]0;" + std::string(term::kMaxHeld - 200, 't') + E + "[250C" + BEL + "ok";
  std::string grownWant = streamed(grown, {}, false);
  EXPECT_NE(grownWant, "ok");
  for (size_t i = 0; i <= grown.size(); i += 61) {
    EXPECT_EQ(streamed(grown, {i}, true), grownWant) << i;
    EXPECT_EQ(streamed(grown, {i}, false), grownWant) << i;
  }
  std::string csi = E + "[" + std::string(term::kMaxHeld - 3, '1') + "m";
  EXPECT_EQ(streamed(csi + "ok", {10}), "ok");
  EXPECT_EQ(streamed(E + "[1" + csi + "ok", {10}), E + "[1ok");
}

// Random inputs made of the pieces that matter, cut at random points, against Clean.
TEST(Cleaner, AgreesWithCleanOnRandomInput) {
  // Single bytes, and the runs of them that make sequences, so that sequences, their pieces
  // and their joins (ESC, then ESC[0C, then [12;1H) are frequent.
  const std::vector<std::string> pieces = {
      E,        E,       E,       E,         "[",       "[",         "[",         "]",
      "0",      "1",     "2",     "3",       "12",      ";",         ";",         "?",
      "m",      "K",     "x",     "C",       "C",       "H",         "H",         BEL,
      "\r",     "\r",    "\n",    "=",       ">",       ";1H",       "\xc3\xa9",  "\xe4\xb8\x96",
      "\xff",   " ",     "\t",    E + "[0C", E + "[0C", E + "[00C",  E + "[2C",   E + "[C",
      E + "[",  E + "[", E + "]", E + "]0;", "[12;1H",  E + "[3;1H", E + "[?25l", E + "[32m",
      E + "[m", "0C",    "3C",    E + "=",   E + ">",   "\r\n",      ";1",        "1H"};
  std::mt19937_64 rng(20240601);
  for (int iter = 0; iter < 300000; ++iter) {
    size_t len = rng() % (iter % 10 == 0 ? 80 : 24);
    std::string s;
    for (size_t k = 0; k < len; ++k) s += pieces[rng() % pieces.size()];
    std::vector<size_t> cuts;
    size_t ncuts = s.empty() ? 0 : rng() % 4;
    for (size_t k = 0; k < ncuts; ++k) cuts.push_back(rng() % (s.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    std::string want = Clean(s);
    for (bool scanner : {true, false}) {
      ASSERT_EQ(streamed(s, cuts, scanner), want)
          << testing::PrintToString(s) << " cuts " << testing::PrintToString(cuts) << " scanner " << scanner;
      if (iter % 16 == 0) {
        ASSERT_EQ(byteByByte(s, scanner), want) << testing::PrintToString(s) << " scanner " << scanner;
      }
    }
  }
}

}  // namespace
