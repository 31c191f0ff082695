// Small text helpers shared by every folder: UTF-8 walking, case, trimming, formatting.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Decodes one character at s[i], advancing i; an invalid byte is U+FFFD and advances by one.
char32_t nextRune(std::string_view s, size_t& i);
void appendUtf8(std::string& out, char32_t c);
std::vector<char32_t> runes(std::string_view s);
std::string fromRunes(const char32_t* b, const char32_t* e);
// Valid UTF-8 for another program (the clipboard): each invalid byte becomes U+FFFD, and a NUL,
// which would end the text there, is dropped.
std::string cleanText(std::string_view s);
// Where a trailing incomplete UTF-8 character begins, or s.size() when there is none.
size_t utf8Cut(std::string_view s);

// Lower case by the Unicode simple mapping.
std::string lower(std::string_view s);
char32_t lowerRune(char32_t c);
// Upper case of one character by the same mapping.
char32_t upperRune(char32_t c);
bool isSpaceRune(char32_t c);  // Unicode white space
// Trim Unicode white space from both ends.
std::string trim(std::string_view s);

std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);
// Each placeholder of `fills` (such as "{game}") replaced by its value in one pass over `s`, so
// a value that itself holds a placeholder (a folder named "{choices}") is never filled again.
std::string fillPlaceholders(std::string_view s,
                             std::initializer_list<std::pair<std::string_view, std::string_view>> fills);

// Lower-case; runs of anything but a-z and 0-9 become one "-"; "-" trimmed from both ends.
std::string slug(std::string_view s);

// printf-style formatting into a std::string. mingw's printf is the C99 one (%zu, %lld),
// which the compiler checks as gnu_printf there.
#include <cstdarg>
#if defined(__MINGW32__)
#define CORVANE_PRINTF(a, b) __attribute__((format(gnu_printf, a, b)))
#else
#define CORVANE_PRINTF(a, b) __attribute__((format(printf, a, b)))
#endif
std::string format(const char* fmt, ...) CORVANE_PRINTF(1, 2);
std::string vformat(const char* fmt, va_list ap);

// A text from outside (a server's answer, a manifest, a setup's output) as a screen shows
// it: at most `most` bytes, cut before any character that would not fit whole, with "…"
// after the cut. Only what is drawn is cut; fields and logs keep the whole text.
inline constexpr size_t shownBytes = 1024;
std::string bounded(std::string_view s, size_t most = shownBytes);

// A duration in whole seconds as "1h2m3s", "4m0s", "59s", "0s".
std::string durationText(int64_t seconds);
