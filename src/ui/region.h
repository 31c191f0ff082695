// A click region and what the keys make of it: the rectangles a drawn frame registers, in
// layout units, each with the action a click or Enter on it runs. Plain values, so the focus
// rules and the tests read them without a kit.
#pragma once
#include <functional>
#include <string>
#include <utility>

// Minimum inclusive, maximum exclusive.
struct region {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool contains(int x, int y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
  bool operator==(const region&) const = default;
};
// What a region is to the keys: the screen's primary button (where the focus starts, and
// what a gamepad's Start runs), its Back button (Escape), or any other.
enum class role { plain, primary, back };
struct hit {
  region r;
  std::function<void()> fn;
  role kind = role::plain;
  std::string name;  // what type-ahead matches (the picker's games); empty: not matched
  hit(region r, std::function<void()> fn, role kind = role::plain, std::string name = {})
      : r(r), fn(std::move(fn)), kind(kind), name(std::move(name)) {}
};
