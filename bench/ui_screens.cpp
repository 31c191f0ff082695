// Each screen painted whole (header included) at scale 2 with realistic content. A frame
// must build no face: every face a frame needs is made while warming up, and a frame that
// still makes one fails the benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "frame/loop.h"
#include "base/text.h"

namespace {

// Answers the frame loop without a display: the pointer stays at one spot, no button is held,
// closing is never asked for, and the hand and title calls are dropped. Each frame therefore meets
// the same input.
struct stillWindow : Window {
  point at{420, 460};  // over a card on the choose screen, a button elsewhere
  point cursor() override { return at; }
  int held() override { return 0; }
  bool closing() override { return false; }
  void setHand(bool) override {}
  void setTitle(const std::string&) override {}
};

// One benchmark's whole world: a benchmark builds a scene, overwrites the fields its screen needs,
// then calls run. The member order matters: loop is constructed from a, so a comes first, and win
// comes before a so that the pointer kept in a.win is valid until a is gone.
struct scene {
  stillWindow win;
  App a;
  frameLoop loop{a};
  cairo_surface_t* s;
  cairo_t* cr;
  std::string dir;

  scene() {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/corvane-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir + "/game");
    // These two names must match the file list given to a.m.game below, so that the folder put in
    // a.st.game holds each file the manifest lists.
    std::ofstream(dir + "/game/base.pak") << "pak";
    std::ofstream(dir + "/game/harbour.pak") << "pak";
    a.win = &win;
    loop.kit.k = 2;
    a.m.title = "Tidewright Isles";
    a.m.repo = "tidewright-works/tidewright-native";
    a.m.game = {"Tidewright Isles", {"base.pak", "harbour.pak"}, "", {}};
    a.m.note["default"] =
        "Pick the folder that holds base.pak and harbour.pak from your copy of Tidewright Isles. The first build "
        "fetches the project's tools with your package manager and takes about twenty minutes; later builds take two "
        "or three.";
    a.st.root = "/home/player/Games/corvane builds/with a rather long folder name to shorten";
    a.st.game = dir + "/game";
    a.found = "Found in your Steam library";
    a.msg = "Could not start the launcher: permission denied";
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1800, 1160);
    cr = cairo_create(s);
  }
  ~scene() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    std::error_code ec;
    // Passing ec keeps a failed removal from throwing a filesystem error out of the destructor,
    // which would end the process.
    std::filesystem::remove_all(dir, ec);
  }

  // Set the scene's content before calling this: the three untimed draws have to meet the same
  // texts as the timed ones, or a face first needed later would count as built by a frame.
  void run(benchmark::State& state) {
    for (int i = 0; i < 3; i++) loop.draw(cr);
    size_t faces = loop.kit.faces.size();
    for (auto _ : state) {
      // The number moves on with each timed pass, so consecutive draws do not start from an
      // identical App.
      a.frame++;
      loop.draw(cr);
      benchmark::DoNotOptimize(loop.kit.nextHits.data());
    }
    cairo_surface_flush(s);
    // Compared once after the loop, so the check adds nothing to the measured time.
    if (loop.kit.faces.size() != faces) state.SkipWithError("a frame built a face");
  }
};

// The same-run baseline: one fill of the whole 1800 x 1160 image, the least any frame costs
// on this machine now; each screen below is read against it.
void baseline(benchmark::State& state) {
  // Only the scene's image and context are used here; loop.draw is never called, so no face or
  // text enters the figure.
  scene sc;
  for (auto _ : state) {
    cairo_set_source_rgb(sc.cr, 0.1, 0.1, 0.12);
    cairo_paint(sc.cr);
    cairo_surface_flush(sc.s);
  }
}

void start(benchmark::State& state) {
  scene sc;
  sc.a.scr = screenStart;
  sc.run(state);
}

void choose(benchmark::State& state) {
  scene sc;
  const char* names[] = {"Harbour maps",    "Music",
                         "Editor",          "Extra islands",
                         "Voice packs",     "High-resolution textures",
                         "Mod tools",       "Dedicated server",
                         "Classic controls"};
  // Choices 3 and 7 get an empty note and the other seven a long one, so both kinds of card are in
  // the list.
  for (int i = 0; i < 9; i++)
    sc.a.m.choices.push_back({format("c%d", i), names[i],
                              i % 4 == 3 ? "" : "Builds its own toolchain and a long note that needs shortening"});
  // These must be ids made by the loop above. c7 is one of the choices without a note, c0 and c4
  // have one.
  sc.a.st.picked = std::vector<std::string>{"c0", "c4", "c7"};
  sc.a.scr = screenChoose;
  sc.run(state);
}

void work(benchmark::State& state) {
  scene sc;
  sc.a.scr = screenWork;
  sc.a.details = true;
  sc.a.view.with([](buildView& v) {
    v.step = 7, v.steps = 11;
    v.stepText = "Compiling the engine and the harbour tools";
    // 754 seconds back is 12 minutes 34 seconds, a start in the middle of a long build.
    v.start = std::chrono::system_clock::now() - std::chrono::seconds(754);
    v.lines.clear();
    // Far more lines than an image 1160 pixels high can show, so a frame whose cost grew with the
    // whole log would stand out.
    for (int i = 0; i < 5000; i++)
      v.lines.push_back(
          format("[%d/5000] Building CXX object engine/CMakeFiles/engine.dir/src/render/"
                 "harbour_water_shader_compilation_unit_%d.cpp.o",
                 i, i));
  });
  sc.run(state);
}

void done(benchmark::State& state) {
  scene sc;
  sc.a.scr = screenDone;
  sc.a.launchers = {"/b/tidewright-native/Tidewright (corvane).sh", "/b/tidewright-native/Tidewright Editor.sh",
                    "/b/tidewright-native/Tidewright Server (corvane).sh"};
  // Forty hexadecimal digits, the length of a full SHA-1 commit id.
  sc.a.st.built = "0123456789abcdef0123456789abcdef01234567";
  sc.run(state);
}

void fail(benchmark::State& state) {
  scene sc;
  sc.a.scr = screenFail;
  sc.a.logPath = "/b/logs/build-2024-05-01-120000.log";
  sc.a.view.with([](buildView& v) {
    // Six lines split by five line ends, so the reason is a multi-line text and not a single
    // sentence.
    v.reason =
        "Setup stopped: the compiler could not be downloaded.\nThe mirror answered 503 Service Unavailable.\nCheck "
        "your connection.\nThen press Try again.\nThe log has the whole output.\nNothing in your game folder was "
        "changed.";
    v.lines.clear();
    for (int i = 0; i < 5000; i++)
      v.lines.push_back(i % 7 == 0 ? "   "
                                   : "curl: (22) The requested URL returned error: 503 while fetching part " +
                                         std::to_string(i));
  });
  sc.run(state);
}

// A setup that printed 50 MB without a line end: the work screen's details and the fail
// screen's tail each hold that one line, and a frame must still come at once.
void hugeLine(benchmark::State& state, screen which) {
  scene sc;
  sc.a.scr = which;
  sc.a.details = true;
  sc.a.logPath = "/b/logs/build.log";
  sc.a.view.with([](buildView& v) {
    v.step = 2, v.steps = 11;
    v.stepText = "Printing without end";
    v.start = std::chrono::system_clock::now() - std::chrono::seconds(90);
    v.reason = "The setup ended with exit code 1.";
    // An ordinary line comes first and the 52,428,800-byte one last. Both are made before run, so
    // building them is not timed.
    v.lines = {"[2/11] Printing without end", std::string(50 << 20, 'x')};
  });
  sc.run(state);
}
// Texts from outside at megabytes: a fetched manifest's title and note, a release tag, a
// failure reason and a notice, each drawn as it is held.
void hugeOutsideTexts(benchmark::State& state, screen which) {
  scene sc;
  std::string words;
  while (words.size() < (2 << 20)) words += "W\u00f6rter und words ";
  sc.a.scr = which;
  // Each of the three gets its own copy of the text, and the title and note set by the scene are
  // replaced.
  sc.a.m.title = sc.a.m.note["default"] = sc.a.newTag = words;
  sc.a.view.with([&](buildView& v) { v.reason = words; });
  sc.a.msg = "Couldn't get X Port: " + words;
  sc.a.logPath = "/b/logs/build.log";
  sc.run(state);
}
// BENCHMARK registers a function that takes only the state, so small wrappers like this one fix
// the screen and give the result its name.
void startHugeTexts(benchmark::State& state) { hugeOutsideTexts(state, screenStart); }
void failHugeTexts(benchmark::State& state) { hugeOutsideTexts(state, screenFail); }

void workHugeLine(benchmark::State& state) { hugeLine(state, screenWork); }
void failHugeLine(benchmark::State& state) { hugeLine(state, screenFail); }

void pick(benchmark::State& state) {
  scene sc;
  const char* plats[] = {"PC", "PC", "Console", "PC", "Handheld", "Console", "Arcade", "PC", "Retro", "Web"};
  // Creates the empty list that the -> in the loop below needs.
  sc.a.games.emplace();
  for (int i = 0; i < 29; i++)
    sc.a.games->push_back({"owner/game" + std::to_string(i),
                           i % 5 == 0 ? "A Very Long Project Title That Needs Shortening " + std::to_string(i)
                                      : "Project " + std::to_string(i),
                           plats[i % 10]});
  // One flag per game, so the 29 here has to follow the loop's count. Games 3 and 11 are then
  // marked as built.
  sc.a.isBuilt.assign(29, false);
  sc.a.isBuilt[3] = sc.a.isBuilt[11] = true;
  // Drops the title, repo, note and game that the scene filled in, leaving this screen with an
  // empty manifest.
  sc.a.m = manifest{};
  sc.a.scr = screenPick;
  sc.run(state);
}

}  // namespace

// The library may call a benchmark function several times to settle its iteration count and again
// for each repetition, so a scene is built anew on each call, outside the timed loop. Only the
// aggregates of the five repetitions are printed.
BENCHMARK(baseline)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(start)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(choose)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(work)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(done)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(fail)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(workHugeLine)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(failHugeLine)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(startHugeTexts)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(failHugeTexts)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(pick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
