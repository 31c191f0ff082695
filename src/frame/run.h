// Opening the window and running the frame loop until its update ends the run.
#pragma once
#include "app/app.h"

class frameLoop;

// The loop is the caller's: the program sets what runs each tick, a test reads its kit.
Status runWindow(frameLoop& loop);
