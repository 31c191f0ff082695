// Removing the build from the remove screen: its list measured aside (a project folder of
// gigabytes takes a while to walk), and the removal, aside with the work screen's progress,
// ending on the start screen as before a first build.
#pragma once
#include "app/app.h"

// The remove screen, its list (a.going) filled in once measured.
void askRemove(App& a);
// Removes what the remove screen lists, the saves too when a.alsoSaves is ticked.
void removeBuild(App& a);
