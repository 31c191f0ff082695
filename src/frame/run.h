// Opening the window and running the frame loop until Update ends the run.
#pragma once
#include "app/app.h"

Status runWindow(App& a);
