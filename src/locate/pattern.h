// The file-name pattern language the manifests use: "*", "?", "[set]" with ranges and a
// leading "^" to negate, every other character itself. There is no escape character, and a
// malformed pattern matches nothing. Case is compared as given: callers lower-case both sides.
#pragma once
#include <string_view>

// True when the pattern holds any of "*", "?", "[".
bool hasWildcard(std::string_view pattern);
// True when the pattern has an unclosed "[", an empty set or a range without its upper end.
bool malformed(std::string_view pattern);
// True when the whole of `name` matches `pattern`. "*" and "?" never take a folder separator.
bool match(std::string_view pattern, std::string_view name);
