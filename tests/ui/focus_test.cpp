// Focus moves as pure functions of a frame's regions: a grid keeps its rows and columns,
// a move off an edge stays put, a lone row leaves for the nearest control below; type-ahead
// matches the start of a name, any case.
#include <gtest/gtest.h>

#include <vector>

#include "ui/focus.h"
#include "ui/labels.h"

namespace {
// Six picker cells under a row of three tabs, as the picker lays them out.
std::vector<region> pickerLike() {
  std::vector<region> rs{{36, 110, 140, 142}, {148, 110, 200, 142}, {208, 110, 250, 142}};
  for (size_t n = 0; n < 6; n++) {
    auto [x, y] = pickCell(n);
    rs.push_back({int(x), int(y), int(x) + 268, int(y) + 32});
  }
  return rs;
}
}  // namespace

TEST(focusMoves, nearestInADirection) {
  auto rs = pickerLike();
  struct row {
    size_t from;
    way d;
    size_t to;
  } rows[] = {
      {3, way::right, 4}, {4, way::right, 5}, {5, way::right, 5},  // the row's end: stays
      {5, way::left, 4},  {3, way::left, 3},  {3, way::down, 6},
      {4, way::down, 7},  {7, way::up, 4},  // columns are kept
      {6, way::down, 6},                    // the last row: stays
      {5, way::down, 8},                    // a row's end goes straight down
      {3, way::up, 1},    {4, way::up, 2},  // up to the nearest tab
      {0, way::right, 1}, {2, way::down, 3},  {1, way::down, 3},
      {2, way::right, 4},  // past the row's end: down the way
  };
  for (auto& r : rows) EXPECT_EQ(nearest(rs, r.from, r.d), r.to) << r.from << " " << int(r.d);
}

TEST(focusMoves, chooseGridAndItsButtons) {
  std::vector<region> rs;
  for (size_t i = 0; i < 7; i++) {
    auto [x, y] = choiceCell(i);
    rs.push_back({int(x), int(y), int(x) + 266, int(y) + 56});
  }
  rs.push_back({36, 518, 196, 558});   // 7 Back
  rs.push_back({208, 518, 368, 558});  // 8 select
  rs.push_back({664, 510, 864, 564});  // 9 build
  EXPECT_EQ(nearest(rs, 0, way::right), 1u);
  EXPECT_EQ(nearest(rs, 1, way::down), 4u);
  EXPECT_EQ(nearest(rs, 4, way::down), 6u);  // the lone card of the third row, down the left
  EXPECT_EQ(nearest(rs, 6, way::down), 7u);
  EXPECT_EQ(nearest(rs, 5, way::down), 9u);
  EXPECT_EQ(nearest(rs, 7, way::right), 8u);
  EXPECT_EQ(nearest(rs, 8, way::right), 9u);
  EXPECT_EQ(nearest(rs, 9, way::up), 5u);
}

TEST(focusMoves, emptyOrOutOfRangeStays) {
  std::vector<region> none;
  EXPECT_EQ(nearest(none, 0, way::down), 0u);
  std::vector<region> one{{0, 0, 10, 10}};
  EXPECT_EQ(nearest(one, 0, way::up), 0u);
  EXPECT_EQ(nearest(one, 5, way::up), 5u);
}

TEST(focusMoves, typeAheadMatchesTheStartAnyCase) {
  std::vector<std::string> names{"", "All games", "Tidewright Isles", "tide pools", "Skerry Lights"};
  struct row {
    const char* typed;
    size_t at;
  } rows[] = {
      {"t", 2}, {"TIDE", 2}, {"tide p", 3}, {"s", 4}, {"sk", 4}, {"x", 5}, {"", 5}, {"Skerry Lights!", 5},
  };
  for (auto& r : rows) EXPECT_EQ(startingWith(names, r.typed), r.at) << r.typed;
}
