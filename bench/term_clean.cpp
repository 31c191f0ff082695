// The setup's output on its way to the screen, on a coloured compiler log read in 4096-byte
// pieces: the terminal screen the build reads it through (term::Screen, what a read costs the
// build task: feed, the scrolled-off log text and lines, the drawn rows, the live rows), beside
// the old path of the streaming cleaner and Clean (the four RE2 passes), tmux reading the same
// bytes into a 250 x 50 pane, and two outside cleaners: ansi2txt (Debian package
// colorized-logs) and sed -E. Floods too: `yes` and /dev/urandom through the screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "term/screen.h"
#include "term/term.h"

namespace {

// A build log as a terminal shows it: CMake progress lines, compiler warnings with colours,
// a carriage-return progress counter and now and then a window title.
struct Log {
  std::string text;
  double escapeShare = 0;
};

const Log& log() {
  static const Log l = [] {
    const std::string E = "\x1b";
    std::mt19937 rng(1);
    Log l;
    size_t escapes = 0;
    auto esc = [&](const std::string& s) {
      l.text += s;
      escapes += s.size();
    };
    const char* files[] = {"src/render/batch.cpp", "src/game/world_state.cpp", "src/audio/mixer.cpp",
                           "src/ui/screens/options_menu.cpp", "third_party/lua/src/lparser.c"};
    for (int i = 0; l.text.size() < (16u << 20); ++i) {
      const char* f = files[rng() % 5];
      int pct = i % 100;
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {  // a progress line
          l.text += pct < 10 ? "[  " : "[ ";
          l.text += std::to_string(pct);
          l.text += "%] ";
          esc(E + "[32m");
          l.text += "Building CXX object engine/CMakeFiles/corvane_engine.dir/";
          l.text += f;
          l.text += ".o";
          esc(E + "[0m");
          l.text += "\r\n";
          break;
        }
        case 3:
        case 4: {  // a warning with its source line and caret
          esc(E + "[1m");
          l.text += std::string(f) + ":" + std::to_string(rng() % 900 + 1) + ":" + std::to_string(rng() % 80 + 1) + ":";
          esc(E + "[m");
          l.text += " ";
          esc(E + "[1;35m");
          l.text += "warning: ";
          esc(E + "[m");
          l.text += "unused variable '";
          esc(E + "[1m");
          l.text += "count";
          esc(E + "[m");
          l.text += "' [";
          esc(E + "[1;35m");
          l.text += "-Wunused-variable";
          esc(E + "[m");
          l.text += "]\r\n   42 |     int ";
          esc(E + "[1;35m");
          l.text += "count";
          esc(E + "[m");
          l.text += " = items.size();\r\n      |         ";
          esc(E + "[1;35m");
          l.text += "^~~~~";
          esc(E + "[m");
          l.text += "\r\n";
          break;
        }
        case 5: {  // a counter redrawn in place
          for (int k = 0; k < 4; ++k) {
            l.text += "Linking " + std::to_string(k * 25) + "%";
            esc(E + "[K");
            l.text += "\r";
          }
          l.text += "Linked target game\r\n";
          break;
        }
        case 6: {  // console redraws
          esc(E + "[?25l");
          esc(E + "[" + std::to_string(rng() % 50 + 1) + ";1H");
          l.text += "Compiling shaders (" + std::to_string(i) + ")";
          esc(E + "[5C");
          l.text += "done";
          esc(E + "[?25h");
          l.text += "\r\n";
          break;
        }
        default: {
          esc(E + "]0;Building game - step " + std::to_string(i) + "\x07");
          l.text += "-- Installing: /home/player/corvane/build/lib/libengine.so.1.2.3\r\n";
          l.text += "-- Up-to-date: /home/player/corvane/build/share/corvane/data/textures.pak\r\n";
          l.text += "   In file included from /home/player/corvane/src/engine/include/render.h:7,\r\n";
          break;
        }
      }
    }
    l.escapeShare = static_cast<double>(escapes) / static_cast<double>(l.text.size());
    return l;
  }();
  return l;
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log().text.size()));
  state.counters["escape_share_pct"] = 100 * log().escapeShare;
}

void cleaner(benchmark::State& state, bool scanner) {
  const std::string& s = log().text;
  size_t out = 0;
  for (auto _ : state) {
    term::Cleaner c(scanner);
    for (size_t i = 0; i < s.size(); i += 4096) out += c.feed(std::string_view(s).substr(i, 4096)).size();
    out += c.flush().size();
  }
  benchmark::DoNotOptimize(out);
  report(state);
}
void BM_Cleaner(benchmark::State& state) { cleaner(state, true); }
BENCHMARK(BM_Cleaner)->Unit(benchmark::kMillisecond);
// The same with the four passes one by one only, never the one-scan shortcut.
void BM_CleanerPassByPass(benchmark::State& state) { cleaner(state, false); }
BENCHMARK(BM_CleanerPassByPass)->Unit(benchmark::kMillisecond);

// One read as the build task handles it (App::show without the lock and the copy into lines).
size_t screenRead(term::Screen& sc, std::string_view read) {
  sc.feed(read);
  std::vector<size_t> drawn;
  size_t out = sc.takeLog().size() + sc.takeFinished().size();
  for (const term::line& l : sc.takeLive(drawn)) out += l.text.size();
  return out;
}

void screenOver(benchmark::State& state, const std::string& s) {
  size_t out = 0;
  for (auto _ : state) {
    term::Screen sc;
    for (size_t i = 0; i < s.size(); i += 4096) out += screenRead(sc, std::string_view(s).substr(i, 4096));
    out += sc.liveLog().size();
  }
  benchmark::DoNotOptimize(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

void BM_Screen(benchmark::State& state) {
  screenOver(state, log().text);
  state.counters["escape_share_pct"] = 100 * log().escapeShare;
}
BENCHMARK(BM_Screen)->Unit(benchmark::kMillisecond);

// `yes` on a terminal: "y" and a line end, every row scrolling off.
void BM_ScreenYes(benchmark::State& state) {
  static const std::string yes = [] {
    std::string s;
    while (s.size() < (8u << 20)) s += "y\r\n";
    return s;
  }();
  screenOver(state, yes);
}
BENCHMARK(BM_ScreenYes)->Unit(benchmark::kMillisecond);

// Random bytes: broken characters, stray controls and sequences of every kind.
void BM_ScreenRandom(benchmark::State& state) {
  static const std::string noise = [] {
    std::mt19937 rng(7);
    std::string s(8u << 20, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  }();
  screenOver(state, noise);
}
BENCHMARK(BM_ScreenRandom)->Unit(benchmark::kMillisecond);

void BM_CleanPerRead(benchmark::State& state) {
  const std::string& s = log().text;
  size_t out = 0;
  for (auto _ : state)
    for (size_t i = 0; i < s.size(); i += 4096) out += term::Clean(std::string_view(s).substr(i, 4096)).size();
  benchmark::DoNotOptimize(out);
  report(state);
}
BENCHMARK(BM_CleanPerRead)->Unit(benchmark::kMillisecond);

// The outside tools read the same log from a file; starting them is part of their time, as it
// would be in a pipe.
void runTool(benchmark::State& state, const std::string& tool, const std::string& cmd) {
  if (std::system(("command -v " + tool + " > /dev/null").c_str()) != 0) {
    state.SkipWithError((tool + " is not installed (Debian: colorized-logs)").c_str());
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string f = std::string(tmp ? tmp : "/tmp") + "/corvane-bench-log-" + std::to_string(getpid()) + ".txt";
  std::ofstream(f, std::ios::binary) << log().text;
  for (auto _ : state)
    if (std::system((cmd + " < '" + f + "' > /dev/null").c_str()) != 0) state.SkipWithError("tool failed");
  std::remove(f.c_str());
  report(state);
}

// tmux as the terminal: a pane of 250 x 50 reads the log written raw into it, from the start
// of the pane's command to its end (the server's start is outside the timing).
void BM_tmux(benchmark::State& state) {
  if (std::system("command -v tmux > /dev/null") != 0) {
    state.SkipWithError("tmux is not installed (Debian: tmux)");
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp ? tmp : "/tmp") + "/corvane-bench-tmux-" + std::to_string(getpid());
  std::string f = dir + ".txt", done = dir + ".done", sock = "corvane-bench-" + std::to_string(getpid());
  std::ofstream(f, std::ios::binary) << log().text;
  std::string tmux = "tmux -L " + sock + " -f /dev/null ";
  if (std::system((tmux + "new-session -d -x 250 -y 50 'sleep 600'").c_str()) != 0) {
    state.SkipWithError("tmux did not start");
    return;
  }
  for (auto _ : state) {
    std::remove(done.c_str());
    std::string cmd = tmux + "respawn-pane -k \"stty raw -echo; cat '" + f + "'; touch '" + done + "'; sleep 600\"";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("tmux failed");
    while (std::ifstream(done).fail()) usleep(1000);
  }
  std::system((tmux + "kill-server").c_str());
  std::remove(f.c_str());
  std::remove(done.c_str());
  report(state);
}
BENCHMARK(BM_tmux)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ansi2txt(benchmark::State& state) { runTool(state, "ansi2txt", "ansi2txt"); }
BENCHMARK(BM_ansi2txt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_sed(benchmark::State& state) {
  runTool(state, "sed", "LC_ALL=C sed -E 's/\\x1b\\[[0-9;?]*[A-Za-z]//g; s/\\x1b\\][^\\x07]*\\x07//g'");
}
BENCHMARK(BM_sed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
