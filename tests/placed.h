// What a drawn frame placed, looked up by text: the button labelled X, the text X. Tests find
// what they press this way, so a layout change moves them with it.
#pragma once
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "ui/kit.h"

struct placedTexts {
  std::vector<ui::kit::placedText> all;
  // The button labelled `label` (its label as shown, after any shortening); null when none.
  const ui::kit::placedText* button(std::string_view label) const {
    for (auto& t : all)
      if (t.button && t.s == label) return &t;
    return nullptr;
  }
  // The first text `s` placed that is no button's label; null when none.
  const ui::kit::placedText* text(std::string_view s) const {
    for (auto& t : all)
      if (!t.button && t.s == s) return &t;
    return nullptr;
  }
  // The region of the button labelled `label`; a failure of the test when there is none.
  region buttonAt(std::string_view label) const {
    if (auto* t = button(label)) return *t->button;
    ADD_FAILURE() << "no button \"" << label << "\" on the frame";
    return {};
  }
};

// A layout point in the middle of r.
inline std::pair<int, int> middle(const region& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
