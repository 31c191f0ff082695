// The handle of a build's log as others borrow it: the build's run owns the file
// (src/pipeline/task.h), and lends it to the frame for the stall line and the window's close.
#pragma once
#include <cstdio>

// The open build log; null when it could not be opened.
using logFile = std::FILE*;
