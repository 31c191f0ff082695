// The window in layout units and the margins every screen keeps at its sides: the numbers the
// screens, the grids and the window's size are laid out from.
#pragma once

constexpr int windowWidth = 900, windowHeight = 580;
constexpr double margin = 36;                              // where the content starts
constexpr double contentWidth = windowWidth - 2 * margin;  // 828
constexpr double contentRight = margin + contentWidth;     // 864: where it ends
