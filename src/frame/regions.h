// The test seam that lets end-to-end tests press a button by its label: with CORVANE_REGIONS
// set, the program writes after each drawn frame the screen's name and the buttons and click
// areas it placed, one a line, so a test reads where "Play Game" is now instead of copying
// numbers from the screen code, and which screen a screenshot shows instead of sampling its
// colours. Without the variable nothing is kept and nothing is written.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"
#include "ui/kit.h"
#include "ui/region.h"

// The name the file gives a screen ("start", "work", ...).
std::string_view screenName(screen s);
// The file's text: a line "screen NAME", then per button "button X0 Y0 X1 Y1 on|off LABEL",
// then per click area that is no button "area X0 Y0 X1 Y1 on LABEL", its label the first text
// placed inside it; layout units, the region's minimum inclusive and maximum exclusive.
std::string regionsText(screen s, std::span<const ui::kit::placedText> placed, std::span<const hit> hits);
// The file as written: the text with a second line "frame N drawing|shown", N counting the
// texts written. A frame is written "drawing" before it goes on screen and "shown" after, so
// a test that reads "shown" with the same N before and after its screenshot knows the
// screenshot shows that frame.
std::string regionsFile(std::string_view text, uint64_t frame, bool shown);
