// The handle of a build's log, as the build hands it to its task and on to its end.
#pragma once
#include <cstdio>

// The open build log; null when it could not be opened.
using logFile = std::FILE*;
