// The download's and the disk's rules as pure functions: what a try makes of an answer and
// how it ends, the lengths a server may announce, the reserve, the room an unpack adds, and
// the sentences of the failures that are this computer's.
#include <cerrno>
#include <climits>

#include "pipeline/disk.h"
#include "pipeline/download.h"
#include "pipeline/room.h"
#include "support.h"

namespace {
// Typed as int64_t so that the products built on it, such as 1000 * gb further down, are worked
// out in 64 bits instead of overflowing an int.
constexpr int64_t mb = 1024 * 1024;

// Pins when a 206 may be appended: its range must start at the byte count already held, and its
// validator must equal the one sent. With 400 bytes held, "bytes 400-999/1000" under the same tag
// gives append, while "bytes 0-999/1000" gives unasked. Appending either a wrong range or another
// file's bytes would splice two pieces that do not belong together. A 200 carries the whole file,
// so it is fresh whatever is held.
TEST(downloadRules, whatATryMakesOfAnAnswersHead) {
  // The inner quotes are part of the validator, so both sides are compared with them in place.
  // This value is passed as the one sent in every row, even where nothing is held yet.
  const std::string tag = "\"abc\"";
  struct row {
    const char* what;
    long status;
    const char* range;
    // Bytes held before the request. With 0 held, even a 206 that starts at byte 0 is unasked,
    // because nothing was there to continue.
    int64_t have;
    std::string got;
    headUse want;
  } rows[] = {
      {"a whole answer", 200, "", 0, tag, headUse::fresh},
      {"a whole answer to a Range: the file starts over", 200, "", 400, tag, headUse::fresh},
      {"the rest, under the validator sent", 206, "bytes 400-999/1000", 400, tag, headUse::append},
      {"the rest of another file: If-Range ignored", 206, "bytes 400-999/1000", 400, "\"def\"", headUse::changed},
      {"the rest with no validator at all", 206, "bytes 400-999/1000", 400, "", headUse::changed},
      {"a part from elsewhere", 206, "bytes 0-999/1000", 400, tag, headUse::unasked},
      {"a part never asked for", 206, "bytes 0-999/1000", 0, tag, headUse::unasked},
      {"a part with no range", 206, "", 400, tag, headUse::unasked},
      {"a refusal", 404, "", 400, tag, headUse::none},
      {"the server's trouble", 503, "", 0, "", headUse::none},
  };
  for (auto& r : rows) {
    // Names the row in a failure message. EXPECT_EQ does not end the test, so the rows after a
    // failing one are still checked.
    SCOPED_TRACE(r.what);
    EXPECT_EQ(useOfHead(r.status, r.range, r.have, tag, r.got), r.want);
  }
}

// Pins the order in which the facts of a try count: a local error or the reached reserve stops it
// first, then a changed file starts anew, and only then do the status and the cut matter. Resuming
// needs both a strong validator and at least one byte held: 5 of 10 bytes resume with one and
// start again without. Status 416 is the exception among the refusals, since dropping the held
// bytes can mend it.
TEST(downloadRules, howATryEnds) {
  struct row {
    const char* what;
    // The rows name only the fields that matter; the others keep their defaults. Designated
    // initializers must follow the order in which the struct declares its fields. Leaving out the
    // whole length means it is unknown, so 10 bytes under a 200 then count as done.
    tryEnd e;
    outcome want;
  } rows[] = {
      {"whole", {.status = 200, .have = 10, .whole = 10}, outcome::done},
      {"whole, length unknown", {.status = 200, .have = 10}, outcome::done},
      {"the rest, whole", {.status = 206, .have = 10, .whole = 10, .strong = true}, outcome::done},
      {"cut, strong validator: the rest later", {.cut = true, .have = 5, .whole = 10, .strong = true}, outcome::resume},
      {"cut, weak or no validator: all again", {.cut = true, .have = 5, .whole = 10}, outcome::again},
      {"cut before any byte", {.cut = true, .strong = true}, outcome::again},
      {"ended short without an error", {.status = 200, .have = 5, .whole = 10, .strong = true}, outcome::resume},
      {"ended short, nothing to resume with", {.status = 200, .have = 5, .whole = 10}, outcome::again},
      {"no connection", {.cut = true}, outcome::again},
      {"the file changed on the server", {.status = 206, .changed = true, .have = 5, .strong = true}, outcome::anew},
      // The head's refusal ends the transfer with an error too.
      {"changed, and so cut", {.status = 206, .cut = true, .changed = true, .have = 5, .strong = true}, outcome::anew},
      {"the rest ended short", {.status = 206, .have = 7, .whole = 10, .strong = true}, outcome::resume},
      {"cut with a weak validator and bytes on disk",
       {.cut = true, .have = 5, .whole = 10, .strong = false},
       outcome::again},
      {"the server's trouble, resumable", {.status = 503, .have = 5, .strong = true}, outcome::resume},
      {"the server's trouble", {.status = 502}, outcome::again},
      {"the first status that is the server's", {.status = 500, .have = 5, .strong = true}, outcome::resume},
      {"the last status that is a refusal", {.status = 499, .have = 5, .strong = true}, outcome::stop},
      {"a redirect left unfollowed", {.status = 302}, outcome::stop},
      {"the bytes on disk are no start of the file", {.status = 416, .have = 5, .strong = true}, outcome::again},
      {"a refusal", {.status = 404}, outcome::stop},
      {"forbidden", {.status = 403, .have = 5, .strong = true}, outcome::stop},
      {"a folder that cannot be written", {.status = 200, .cut = true, .local = EACCES}, outcome::stop},
      {"a full disk", {.status = 200, .cut = true, .local = ENOSPC, .have = 5, .strong = true}, outcome::stop},
      {"the reserve reached", {.status = 200, .cut = true, .room = true, .have = 5}, outcome::stop},
      // This computer's failure outweighs what the server said.
      {"a full disk while the file changed",
       {.status = 206, .cut = true, .local = ENOSPC, .changed = true},
       outcome::stop},
      {"the reserve reached on the server's trouble",
       {.status = 503, .room = true, .have = 5, .strong = true},
       outcome::stop},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(classify(r.e), r.want);
  }
}

// The tries: four in all by default; starting anew uses none up, and the last failed try
// gives up instead of waiting.
TEST(downloadRules, whatFollowsATry) {
  struct row {
    const char* what;
    outcome next;
    // The number of the try that just ended, counted from 1. With a limit of 4, a resume after try
    // 3 still waits for the fourth, and after try 4 it gives up.
    int t;
    step want;
  } rows[] = {
      {"whole", outcome::done, 1, step::finish},
      {"whole on the last try", outcome::done, 4, step::finish},
      {"the rest later", outcome::resume, 1, step::waitResume},
      {"the rest later, one try left", outcome::resume, 3, step::waitResume},
      {"the rest, but no try left", outcome::resume, 4, step::giveUp},
      {"all again", outcome::again, 2, step::waitAnew},
      {"all again, but no try left", outcome::again, 4, step::giveUp},
      {"changed on the server, even on the last try", outcome::anew, 4, step::anewNow},
      {"no try can mend it", outcome::stop, 1, step::stop},
      {"no try can mend it, on the last", outcome::stop, 4, step::stop},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(afterTry(r.next, r.t, 4), r.want);
  }
  EXPECT_EQ(afterTry(outcome::again, 1, 1), step::giveUp);  // no waits: one try only
}

// Pins two different answers for odd input: -1 when the text is no plain number, which covers a
// sign, a trailing space and a hex prefix, and INT64_MAX when the number is valid but too large.
// Leading zeros must not count towards the size, so a text far longer than 19 digits can still
// give 12.
TEST(downloadRules, announcedLengths) {
  struct row {
    const char* s;
    int64_t want;
  } rows[] = {
      {"", -1},
      {"1234", 1234},
      {"999999999999999999", 999999999999999999},    // 18 digits
      {"1000000000000000000", 1000000000000000000},  // 19 digits, still readable
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},  // too large to read is too large
      {"99999999999999999999999999999999", INT64_MAX},
      {"0000000000000000000000012", 12},
      {"-5", -1},
      {"12 ", -1},
      {"0x10", -1},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.s);
    EXPECT_EQ(contentLength(r.s), r.want);
  }
}

// The two limits meet at a disk of 5 GB, where five percent is 256 MB. A 300 MB disk reserves 15
// MB and leaves 285 MB; a 1000 GB disk reserves only 256 MB. On a 16 MB disk the reserve is more
// than the half MB free, so the result is held at 0. Unknown free space stays -1, which keeps it
// apart from a full disk.
TEST(roomRules, theReserveIsTheSmallerOf256MbAndFivePercent) {
  constexpr int64_t gb = 1024 * mb;
  struct row {
    // Free bytes come first, then the size of the disk.
    diskSpace d;
    int64_t want;
  } rows[] = {
      {{100 * gb, 1000 * gb}, 100 * gb - 256 * mb},
      {{300 * mb, 300 * mb}, 285 * mb},
      {{10 * mb, 16 * mb}, 10 * mb - 16 * mb / 20},
      {{mb / 2, 16 * mb}, 0},  // never below nothing
      {{-1, -1}, -1},
      {{5 * mb, -1}, 5 * mb},  // a size the system does not tell reserves nothing
  };
  for (auto& r : rows) EXPECT_EQ(usableSpace(r.d), r.want) << r.d.free << " of " << r.d.size;
}

// Pins the rounding: the need goes up and the free room goes down, so 7 MB and one byte against
// one byte less than 4 MB reads as 8 and 3, and a shortage never looks like enough. When the need
// is only a lower bound it is rounded down instead, because "more than" covers the rest.
TEST(roomRules, sentencesNeverShowANegativeOrAnImpossibleSize) {
  struct row {
    // The need already includes the build's share. The limit for an impossible size, 10^18 bytes,
    // is held against the need less that share: 2^60 + 2 MB with a build of 2^60 leaves 2 MB for
    // the source and is told in numbers, although the total is past the limit.
    int64_t need, free, build;
    bool atLeast;
    const char* want;
  } rows[] = {
      {7 * mb + 1, 3 * mb + mb - 1, 0, false, "Not enough room in /b: the source needs 8 MB, 3 MB are free."},
      {300 * mb + 5, 300 * mb + 9, 0, true,
       "Not enough room in /b: the source needs more than 300 MB, 300 MB are free."},
      {300 * mb + 5, 300 * mb + 9, mb, true,
       "Not enough room in /b: the source and the build need more than 300 MB, 300 MB are free."},
      {INT64_MAX, 3 * mb, 0, false, "Not enough room in /b: the source claims a size larger than any disk."},
      {INT64_MAX - 1, 3 * mb, 0, true, "Not enough room in /b: the source claims a size larger than any disk."},
      {INT64_MAX, 3 * mb, mb, false, "Not enough room in /b: the source claims a size larger than any disk."},
      {(int64_t(1) << 60) + 2 * mb, 3 * mb, int64_t(1) << 60, false,  // the build's room, however large, in numbers
       "Not enough room in /b: the source and the build need 1099511627778 MB, 3 MB are free."},
      {1000000000000000000, 0, 0, false, "Not enough room in /b: the source claims a size larger than any disk."},
      {999999999999999999, -5, 0, false, "Not enough room in /b: the source needs 953674316407 MB, 0 MB are free."},
  };
  for (auto& r : rows) {
    sentence s = roomSentence("/b", r.need, r.free, r.build, r.atLeast);
    EXPECT_EQ(s.english, r.want);
    // Any hyphen would betray a negative number. This works because neither the folder's name nor
    // the expected wording contains one.
    EXPECT_EQ(s.english.find('-'), std::string::npos) << s.english;
  }
}

// A rebuild replaces the files of the first build: only what grows counts.
TEST(roomRules, anUnpackAddsOnlyWhatGoesBeyondWhatStands) {
  // No row unpacks /p/c, so its 50 bytes must not show up in any result.
  std::map<std::string, int64_t> disk{{"/p/a", 7 * mb}, {"/p/b", 100}, {"/p/c", 50}};
  // Gives -1 for a path that does not exist, which differs from an empty file's 0. The sum must
  // not subtract that -1: two new files of 5 MB and 3 bytes add exactly 5 MB + 3.
  auto standing = [&](const std::string& p) {
    auto it = disk.find(p);
    return it == disk.end() ? int64_t(-1) : it->second;
  };
  struct row {
    const char* what;
    std::vector<landing> files;
    // Growth is summed file by file and a shrinking file gives nothing back: /p/b from 100 to 300
    // adds 200, though /p/a drops from 7 MB to 1 byte. Two files of INT64_MAX stay at INT64_MAX,
    // where a plain sum would overflow.
    int64_t want;
  } rows[] = {
      {"the same files again", {{"/p/a", 7 * mb}, {"/p/b", 100}}, 0},
      {"new files", {{"/p/new", 5 * mb}, {"/p/other", 3}}, 5 * mb + 3},
      {"a file grows, another shrinks", {{"/p/b", 300}, {"/p/a", 1}}, 200},
      {"nothing there yet", {{"/q/a", 7 * mb}}, 7 * mb},
      {"sizes past any disk", {{"/p/x", INT64_MAX}, {"/p/y", INT64_MAX}}, INT64_MAX},
      {"no files", {}, 0},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(addedBytes(r.files, standing), r.want);
  }
}

// ENOTDIR and ELOOP share one sentence, as both mean that something other than a folder stands in
// the path.
TEST(diskRules, eachLocalFailureSaysWhatIsWrongWithTheFolder) {
  struct row {
    int err;
    const char* want;
  } rows[] = {
      {ENOSPC, "The disk that holds /b/.downloads is full. Make room on it, then build again."},
      {EROFS, "Cannot write in /b/.downloads: its disk is read-only. Choose another build folder."},
      {EACCES, "Cannot write in /b/.downloads: this user may not write there. Choose another build folder."},
      {ENOTDIR,
       "Cannot write in /b/.downloads: a file, a pipe or a link that leads nowhere stands where a folder must be. Move "
       "it "
       "away, then build again."},
      {ELOOP,
       "Cannot write in /b/.downloads: a file, a pipe or a link that leads nowhere stands where a folder must be. Move "
       "it "
       "away, then build again."},
  };
  for (auto& r : rows) {
    auto s = diskSentence(r.err, "/b/.downloads");
    // ASSERT rather than EXPECT, since the next line dereferences the result and must not run
    // without one.
    ASSERT_TRUE(s) << r.err;
    EXPECT_EQ(s->english, r.want);
  }
  // Zero is no error, so there is no sentence for it.
  EXPECT_FALSE(diskSentence(0, "/b"));
  EXPECT_FALSE(diskSentence(Error("Connection reset by peer"), "/b"));  // the network's, not the disk's
  // The error number is found inside an Error as well. The sentence names the folder passed in,
  // /b, and not the path from the error's own text.
  auto full = diskSentence(sysError(ENOSPC, "write /b/x: "), "/b");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->english, "The disk that holds /b is full. Make room on it, then build again.");
  EXPECT_EQ(damagedSentence("owner/x", "CRC error").english,
            "The downloaded archive of owner/x is damaged (CRC error). Build again to download it anew.");
}
}  // namespace
