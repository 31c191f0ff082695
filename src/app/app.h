// App: the one application record of the program's state and its glue. Its methods live in
// src/app; what the layers above do with it are free functions of theirs that take the record:
// the build, the removal and the survey (pipeline/build.h, removing.h, survey.h), the drawing
// kit, the screens and the frame loop (ui/kit.h, ui/screens.h, frame/loop.h). Fields marked
// "mu" are touched only while holding `mu`; the rest belong to the frame loop (and start-up
// before it).
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/aside.h"
#include "app/clock.h"
#include "app/log_file.h"
#include "app/window.h"
#include "base/colour.h"
#include "base/error.h"
#include "base/guarded.h"
#include "base/lang.h"
#include "base/manifest.h"
#include "base/os.h"
#include "catalog/entry.h"
#include "term/screen.h"

// The digests of the game's files worked out so far (src/locate/known.h).
class hashCache;
// How much of its output a build's log has taken (src/pipeline/output.h).
struct logBound;

enum screen : int {
  screenStart = 0,
  screenWork = 1,
  screenDone = 2,
  screenFail = 3,
  screenChoose = 4,
  screenPick = 5,
  screenRemove = 6,
  screenPutBack = 7,
};

using action = std::function<void()>;

// What a build (or a removal) shows and what its task shares with the frame, as one value
// behind one lock (App::view): startBuild replaces it whole, and a task whose number is no
// longer `number` writes none of it.
struct buildView {
  uint64_t number = 0;  // the current build's number
  // Raised by Cancel and the window's close for the current build: its task stops its
  // download and starts no setup.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> lines{""};
  // The red and yellow parts of each of `lines` (missing at the end: none).
  std::vector<std::vector<term::tintSpan>> tints;
  // Where the setup's screen begins in `lines`: the entries from here on are its rows, redrawn
  // as it redraws them; npos while no setup's screen is shown.
  size_t liveFrom = std::string::npos;
  int64_t step = 0, steps = 0;
  std::string stepText;
  clock_time start{};
  clock_time lastOut{};    // the setup's last output (or the build's start)
  clock_time stallSeen{};  // the lastOut whose stall the build log was told of
  clock_time restSeen{};   // the lastOut whose rest put the setup's screen into the log
  int pid = 0;             // the running setup's, for Cancel; 0 while none runs
  std::string reason;
  std::string reasonLog;  // the reason in English, for the running log
  // The failed build's first line that reads as an error, and its line in the log (0: none).
  std::string errorText;
  int64_t errorAt = 0;
  // The current build's open log and its bound, for the stall line and the window's close;
  // null once its task has ended it. The log is its task's: the frame only borrows it.
  logFile runLog = nullptr;
  std::shared_ptr<logBound> runBound;
  // The running setup's screen, for the stall line (which first logs the rows it has), and the
  // lock its run feeds it under (the run's own), taken inside this view's lock or alone.
  term::Screen* runScreen = nullptr;
  std::mutex* runScreenMu = nullptr;
  bool operator==(const buildView&) const = default;
  // Out of line (src/app/app.cpp): made and replaced whole in a few places, its members'
  // code is in the program once.
  buildView();
  ~buildView();
  buildView(const buildView&);
  buildView& operator=(buildView&&) noexcept;
};

// What the screens show of the fields other threads write, copied by the frame under their
// locks, so that no lock is held while the screens shape their text. Of the build's lines
// only the rows the current screen draws are copied (a long build's output is megabytes),
// already scrolled: `lines` holds those rows and the blank ones between, of `lineCount`.
struct shownView {
  std::vector<std::string> lines{""};
  std::vector<std::vector<term::tintSpan>> tints;
  size_t lineCount = 1;
  int64_t step = 0, steps = 0;
  std::string stepText;
  clock_time start{}, lastOut{};
  int pid = 0;
  std::string reason;
  std::string errorText;
  int64_t errorAt = 0;
  std::string newTag;                   // under mu
  int64_t copyDone = 0, copyTotal = 0;  // under mu
  // What the view's part was copied from: its version and what picks the rows. The first
  // matches a view never written, whose copy these defaults are.
  struct source {
    uint64_t version = 0;
    screen scr = screenStart;
    bool details = false;
    size_t scroll = 0;
    bool operator==(const source&) const = default;
  };
  source copied;
};

// Link-time values of this edition (src/app/linkvalues.cpp.in, set by CMake).
extern const std::string_view version;
extern const std::string_view linkCommit;
extern const std::string_view linkAll;
// The embedded assets (cmake/Embed.cmake).
std::string_view embedded_manifest();
std::string_view embedded_catalog();
std::string_view embedded_font_regular();
std::string_view embedded_font_bold();
std::string_view embedded_font_mono();
std::string_view embedded_font_symbols();
std::string_view embedded_font_symbols2();
// The translations, one per language (assets/locale/CODE.po).
struct embeddedLocale {
  std::string_view code, text;
};
std::span<const embeddedLocale> embedded_locales();

// Chooses the language of the launcher's texts (the -lang flag, else the system's) and puts
// its catalog in use; English when none fits. Returns the code in use, "" for English.
std::string useLanguage(std::string_view flag);
// Puts the catalog `text` of `code` in use; what its reader refuses goes to the running log.
// False, and English in use, when the catalog cannot be read at all.
bool useCatalog(const std::string& code, std::string_view text);

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- the project --------------------------------------------------------------------
  manifest m;
  state st;
  std::string stPath;
  colour accent = defaultAccent;
  screen scr = screenStart;
  std::string found;
  std::string msg;  // the notice line
  bool details = false;
  // The revision this program builds: the link-time commit, or in the all-games edition
  // the tag of the picked project's release.
  std::string commit;
  std::string title;  // the window title

  // --- which known copy the game folder holds (frame loop; copyDone and copyTotal: mu) --
  enum class copyIs { none, checking, known, unknown };
  copyIs copy = copyIs::none;
  std::string copyFor;                  // the game folder the check is (or was) for
  std::string copyText;                 // the copy's name, or why it is not one the project knows
  int64_t copyDone = 0, copyTotal = 0;  // bytes hashed of those to hash
  int64_t copyLooked = 0;               // the tick a folder without the game was looked at
  std::shared_ptr<std::atomic<bool>> copyStop;
  std::shared_ptr<hashCache> hashes;

  // --- what the frame loop keeps here, since the glue reads it too ----------------------
  Window* win;            // never null
  int64_t frame = 0;      // the tick
  int64_t sweepFrom = 0;  // the tick the work screen was shown: its sweep starts there
  // How far the output panel is scrolled back, in lines from its newest; 0 follows the end.
  size_t outputScroll = 0;

  // --- shared with background tasks --------------------------------------------------
  // The build's (or the removal's) view, reached only under its lock; the frame copies what
  // its screens show into `shown` once a frame.
  guarded<buildView> view;
  shownView shown;
  // The other fields that threads write: the queue of actions for the frame loop, the newer
  // release, the known-copy check's progress. Never taken together with the view's lock.
  std::mutex mu;
  std::string newTag, newURL;
  std::vector<action> later;

  std::string logPath;
  std::vector<std::string> launchers;
  // The Steam accounts found at start-up (src/launch/steam.h); none hides "Add to Steam".
  std::vector<std::string> steamHomes;
  bool steamBusy = false;  // a task is writing Steam's files
  // How long a running setup may print nothing before the work screen says so.
  std::chrono::seconds stallAfter{300};
  // How long a setup prints nothing before its screen's rows above the cursor are logged.
  std::chrono::seconds restAfter{1};

  // --- screenshot mode ----------------------------------------------------------------
  std::string shots;
  int64_t shotN = 0;
  bool quitting = false;
  int64_t savedTick = -1;  // the tick whose picture was saved

  // --- removing the build (frame loop) -----------------------------------------------
  // One row of what a removal takes; `save` rows go only when alsoSaves is ticked.
  struct goingRow {
    std::string what, path;
    int64_t bytes = 0;
    bool save = false;
    bool steam = false;
  };
  std::optional<std::vector<goingRow>> going;  // the remove screen's list; empty until measured aside
  bool alsoSaves = false;
  bool removing = false;  // the work screen shows a removal, not a build

  // --- the saves' copies and the disk, measured aside (frame loop) ----------------------
  // What the last survey found for surveyKey: the project's copies of its saves (oldest
  // first), the bytes of its folder and those free on its drive (-1: not known).
  std::vector<std::string> copies;
  int64_t buildBytes = -1, freeBytes = -1;
  std::string surveyKey;      // the folder, the revision and surveys asked for, when it ran
  uint64_t surveysAsked = 0;  // bumped after a build, a removal or a put back
  bool surveying = false;
  screen putBackFrom = screenStart;

  // --- catalog ------------------------------------------------------------------------
  std::optional<std::vector<entry>> games;
  std::vector<bool> isBuilt;
  uint64_t picks = 0;  // picks made so far: only the answer to the last one is taken
  std::string plat;

  // --- work aside (src/app/aside.h) ---------------------------------------------------
  // Last, so the record's end closes it before any field it reports to goes.
  asides aside{[this](action fn) { defer(std::move(fn)); }};

  // Appends an action to `later`, taking mu (for background tasks).
  void defer(action fn);
  void setTitle(std::string t);  // the window's, kept for the window not open yet
  // Shows screen s.
  void show(screen s);

  // manifest and state (src/app/state.cpp)
  void load(manifest nm);
  // Starts the known-copy check when the game folder changed (src/app/copy.cpp).
  void watchCopy();
  void forgetCopy();
  std::string repoDir() const;
  void save();
  // The built revision a build could go back to: in catalog mode, where a project is built
  // at a release, the newest other one the history holds; null elsewhere.
  const builtRevision* goBackTarget() const;
  // The button's label for it: "Go back to <tag>".
  std::string goBackLabel(const builtRevision& b) const;

  // The current build's number: what a task or an action started for an older one checks.
  uint64_t buildNumber() const {
    return view.read([](const buildView& v) { return v.number; });
  }
  // Stops the current build (Cancel, the window's close, the record's end): its task stops
  // its download and starts no setup, and a running setup's tree is killed aside.
  void stopBuild();

  // folders, launchers, shortcuts (src/locate, src/launch)
  // `style` picks whose dialog is asked and whether a dialog that gives no answer is told.
  void pickFolder(std::string title, std::function<void(std::string)> then, osStyle style = hostStyle);
  void chooseGame();
  void chooseRoot(osStyle style = hostStyle);
  void findLaunchers();
  void play(const std::string& path);
  // Hands a folder, a file or a web page to the system's opener; a failure goes to msg and
  // the running log.
  void openOutside(const std::string& target);
  void desktop();
  void addSteam();  // src/app/steam.cpp

  // catalog and releases (src/catalog)
  void toPicker();
  void pick(entry e);
  void startUpdateCheck();

  // screenshot mode (src/diag)
  void shotScene();
};

// The saved state of the file at `path` over the defaults (the build root in the home
// folder, made absolute); a damaged file is a line in the running log and the defaults.
state savedState(const std::string& path);
// Sets the variable every child of this program inherits, so a game can tell who started it.
void markEnvironment();

// The window title: of the all-games launcher, of a project's own edition, or of a project
// picked from the catalog (whose title is `project`).
enum class titleOf { catalog, edition, picked };
std::string windowTitle(titleOf kind, std::string_view project);

// Creates the record: fonts, the environment for children, and the catalog or the manifest.
Result<std::unique_ptr<App>> newApp(bool allGames);
