// A build as the frame thread starts and stops it: the start (a run aside on the plan of the
// project, the player's choices and the revision), Cancel, and the build log's last line at
// the window's close. The run itself is a buildRun (pipeline/task.h).
#pragma once
#include "app/app.h"

// Builds the player's choices at a.commit: the work screen, a new log, and the run aside.
// Nothing happens without the game, with a refused folder, or while another window builds
// the project there (a notice says so).
void startBuild(App& a);
// Cancel: the start screen again at once; the build stops its download and starts no setup,
// and its setup's tree is killed aside.
void cancelBuild(App& a);
// At the window's close, once the setup's tree is gone: the current build's log gets its
// last line, as a cancel's, since the run ends before its task can write it.
void endLogAtClose(App& a);
