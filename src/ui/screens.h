// The screens: free functions that paint what the record holds with a kit, registering each
// control's action as a closure over the record. They change nothing while they paint; only
// the actions do, later, on the frame loop. The build, the removal and putting saves back are
// started through the calls the frame hands in, so a screen knows nothing of how they run.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"
#include "ui/kit.h"

// What the screens start and stop beside the record. The actions the screens register hold
// a reference to it: it outlives the kit's regions (the frame loop keeps both).
struct buildCalls {
  std::function<void()> build;      // builds st's choices at `commit`
  std::function<void()> cancel;     // stops the running build
  std::function<void()> askRemove;  // the remove screen, its list measured aside
  std::function<void()> remove;     // removes what the remove screen lists
  std::function<void()> putBack;    // puts the newest copy of the saves back
};

// The band at the top: the title, the subtitle, the version.
void drawHeader(ui::kit& kit, cairo_t* dst, const App& a);
// The header's buttons: the newer release (needs mu, for newTag) and "All games".
void drawHeaderButtons(ui::kit& kit, cairo_t* dst, App& a);
// The current screen (a.scr).
void drawScreen(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls);
void drawStart(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls);
void drawChoose(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls);
void drawWork(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls);
void drawDone(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls);
void drawFail(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls);
void drawPick(ui::kit& kit, cairo_t* dst, App& a);
void drawRemove(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls);
void drawPutBack(ui::kit& kit, cairo_t* dst, App& a, const buildCalls& calls);
// The notice line (msg), where the current screen keeps room for it (src/ui/notice.cpp).
void drawNotice(ui::kit& kit, cairo_t* dst, const App& a);

// Below the game folder's path on the start screen: the known copy's name, why the copy is
// not one the project knows, or how far the check has come.
void copyRow(ui::kit& kit, cairo_t* dst, const App& a);
// "Your saves: copy of DATE" with Open and Put back…, in a column `w` wide at (x, y); the
// height it took (0 without copies) (src/ui/saves.cpp).
double savesRow(ui::kit& kit, cairo_t* dst, App& a, double x, double y, double w);
// The work and fail screens' output: a dark panel from top down to the buttons, and as many
// of rows as fit in it, oldest first (src/ui/panel.cpp).
// `at[i]`: the entry of `lines` row i shows, for its colours; rows start `skip` rows down.
void outputPanel(ui::kit& kit, cairo_t* dst, const App& a, double top, std::span<const std::string_view> rows,
                 std::span<const size_t> at, size_t skip = 0);

// A tick box on the choose screen flips the part's id in the state's picked list.
void toggle(state& st, const std::string& id);
// Builds the revision built before again, only the difference written and recompiled.
void goBack(App& a, const buildCalls& calls);
