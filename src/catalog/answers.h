// GitHub's answers to release-list and manifest requests, kept under the configuration folder
// with their ETag. GitHub allows 60 API requests an hour without an account and counts a 304
// as free only for authorized requests, so an answer younger than ten minutes is used without
// asking at all; an older one is asked for again with If-None-Match.
#pragma once
#include <ctime>
#include <atomic>
#include <optional>
#include <string>

// The clock the age rule reads, in seconds since 1970; tests move it. Atomic, since a task
// still asking may read it while a test sets it.
inline std::atomic<std::time_t (*)()> answerClock{[]() -> std::time_t { return std::time(nullptr); }};

// How long a kept answer is used without asking.
inline constexpr std::time_t answerFresh = 10 * 60;

struct keptAnswer {
  std::string url, etag, body;
  std::time_t at = 0;  // when GitHub last gave or confirmed it
};

// The date a copy is shown with, on the player's clock; empty when it cannot be shown.
std::string copyDate(std::time_t at);
// The file that keeps the answer for `url`.
std::string answerFile(const std::string& url);
// The answer kept for `url`, if there is a readable one of at most `maxBody` bytes whose date
// can be shown.
std::optional<keptAnswer> keptFor(const std::string& url, long long maxBody);
// Keeps `a` in place of any earlier one; a failure only means the next start asks again.
void keep(const keptAnswer& a);
