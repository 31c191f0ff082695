// What the start and done screens say of the disk and the saves, measured aside, and putting
// the newest copy of the saves back, aside too.
#pragma once
#include "app/app.h"

// Starts a survey aside when what it depends on (the folder, the built revision, the surveys
// asked for) changed since the last: the copies of the saves, the build's bytes, the free ones.
void survey(App& a);
// The newest copy of the saves put back, after keeping the saves there now as a copy.
void putBackSaves(App& a);
