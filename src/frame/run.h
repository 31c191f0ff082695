// Opening the window and running the frame loop until its update ends the run.
#pragma once
#include "app/app.h"

class frameLoop;

Status runWindow(App& a);
// The same with a loop the caller keeps (a test reads its kit).
Status runWindow(frameLoop& loop);
