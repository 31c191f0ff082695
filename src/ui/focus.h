// Where keyboard and gamepad focus goes: the nearest click region in a direction, and the
// first region whose name starts with what was typed. Pure functions of the regions of one
// drawn frame, so the same frame decides a key press as decides a click.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ui/region.h"

enum class way { left, right, up, down };

// The region nearest to rs[from] that lies wholly in direction d: least distance along d,
// with the sideways distance counted double, so a row or a column of a grid is kept; between
// equals the closer centre. `from` itself when nothing lies that way.
size_t nearest(std::span<const region> rs, size_t from, way d);

// The first name that starts with prefix, ignoring case (ASCII letters); names that are
// empty never match. names.size() when none does.
size_t startingWith(std::span<const std::string> names, std::string_view prefix);
