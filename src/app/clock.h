// The wall clock the build's times are kept in (its start, its last output), apart from the
// record so a header that only keeps times needs nothing else.
#pragma once
#include <chrono>

using clock_time = std::chrono::system_clock::time_point;
