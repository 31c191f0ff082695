// The order plan of the unpack as a table of name lists: which archives go one by one, and
// which entries keep archive order on threads.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "pipeline/unpackplan.h"

namespace {
// Feeds names to an unpackPlan in archive order and checks its answers. A file standing where
// another entry needs a folder sends the whole archive one by one; a file name met again, letter
// case aside, only ties the entries that share it. The table asks after settle, the last test
// straight after add.
constexpr auto F = unpackPlan::file, D = unpackPlan::folder;

TEST(unpackPlan, decidesFromTheNamesAlone) {
  struct entry {
    unpackPlan::kind k;
    const char* rel;
  };
  struct row {
    const char* what;
    std::vector<entry> names;
    bool whole;
    // Indices into names, the first bearer of a repeated name included: x, y, x gives 0 and 2. Not
    // compared when whole is true.
    std::set<uint64_t> inOrder;
  } rows[] = {
      {"distinct files and folders",
       {{D, "src"}, {F, "src/a.c"}, {F, "src/b.c"}, {D, "doc"}, {F, "README"}},
       false,
       {}},
      {"a file, then a file inside it", {{F, "a"}, {F, "a/b"}}, true, {}},
      {"a file inside, then a file at the folder", {{F, "a/b"}, {F, "a"}}, true, {}},
      {"a file, then a folder of its name", {{F, "lib"}, {D, "lib"}}, true, {}},
      {"a folder, then a file of its name", {{D, "lib"}, {F, "lib"}}, true, {}},
      {"a file, then a folder deep below it", {{F, "a/b"}, {D, "a/b/c/d"}}, true, {}},
      {"a file, then a folder of its name in other case", {{F, "Data"}, {F, "data/x"}}, true, {}},
      {"a file next to a folder's name", {{F, "a/b/c"}, {D, "a/b"}, {F, "a/bc"}}, false, {}},
      {"a name met twice", {{F, "x"}, {F, "y"}, {F, "x"}}, false, {0, 2}},
      {"a name met three times", {{F, "x"}, {F, "x"}, {F, "y"}, {F, "x"}}, false, {0, 1, 3}},
      {"names that fold alike", {{F, "d/Name.TXT"}, {F, "D/name.txt"}, {F, "d/other"}}, false, {0, 1}},
      {"folding beyond ASCII", {{F, "\u00c4rger/X"}, {F, "\u00e4RGER/x"}}, false, {0, 1}},
      {"normalisation is not folding", {{F, "e\u0301"}, {F, "\u00e9"}}, false, {}},
      {"the same folder twice", {{D, "a"}, {D, "A"}, {F, "a/f"}}, false, {}},
  };
  for (const row& r : rows) {
    unpackPlan plan;
    for (const entry& e : r.names) plan.add(e.k, e.rel);
    // Comes after the last add, since only the x at index 2 shows that the one at 0 is repeated.
    plan.settle();
    EXPECT_EQ(plan.whole(), r.whole) << r.what;
    if (r.whole) continue;
    std::set<uint64_t> got;
    // The plan is asked by name, so equal names answer alike. Folders are skipped: a repeated
    // folder needs no order.
    for (uint64_t i = 0; i < r.names.size(); i++)
      if (r.names[i].k == F && plan.inOrder(r.names[i].rel)) got.insert(i);
    EXPECT_EQ(got, r.inOrder) << r.what;
  }
}

// Once the whole archive goes one by one the plan is settled: later names change nothing.
TEST(unpackPlan, wholeIsFinal) {
  unpackPlan plan;
  EXPECT_TRUE(plan.add(F, "a"));
  EXPECT_FALSE(plan.add(F, "a/b"));
  EXPECT_FALSE(plan.add(F, "c"));
  // A second c would normally be a repeated name, yet inOrder below stays false.
  EXPECT_FALSE(plan.add(F, "c"));
  EXPECT_TRUE(plan.whole());
  EXPECT_FALSE(plan.inOrder("c"));
}
}  // namespace
