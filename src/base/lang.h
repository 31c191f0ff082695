// The launcher's own sentences in the player's language. The English text is the key and the
// fallback (gettext's convention); catalogs are .po files compiled into the program. The
// catalog in use is chosen once at start-up, before any task runs, and never changes after,
// so the lookups need no lock and the texts they return live for the whole run.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/text.h"

namespace lang {

// One .po file: its entries keyed by msgid (msgctxt + '\x04' + msgid when it has a context),
// each with its one text or its plural forms.
struct catalog {
  std::string code;  // "de", "pt_BR"
  std::unordered_map<std::string, std::vector<std::string>> texts;
  std::string plural = "n != 1";  // the C expression of the Plural-Forms header; empty: refused
  size_t plurals = 2;
  std::string refused;  // why the rule was refused (its plural texts show in English), or empty
};

// Reads the .po subset the catalogs use: comments, msgctxt, msgid, msgid_plural, msgstr and
// msgstr[N], strings continued over lines, the C escapes, a UTF-8 byte order mark. Entries
// marked fuzzy and empty translations are left out, so their English shows. A plural rule
// that fails or names a missing form for any n from 0 to 1000 is refused (see `refused`).
Result<catalog> parsePo(std::string_view text, std::string code);

// Evaluates a Plural-Forms expression (C syntax over n) for n, the sides of ?:, && and || as
// C does; a malformed one, or a division by zero, is an error.
Result<unsigned long> pluralIndex(std::string_view expr, unsigned long n);

// The catalog to use among `available` codes: the -lang flag when given; else, as gettext
// does, the first entry of the colon-separated LANGUAGE list that matches (English included),
// unless the locale (the first set of LC_ALL, LC_MESSAGES, LANG) is unset, C or POSIX; else
// that locale ("de_DE.UTF-8@euro" reads as de_DE). A code matches exactly, then by its
// language alone (pt_BR → pt), then any catalog of that language; "" is English.
std::string choose(std::string_view flag, std::string_view languageList, std::string_view lcAll,
                   std::string_view lcMessages, std::string_view langVar, const std::vector<std::string>& available);

// The catalog every lookup reads; an empty code means English. Called at start-up and by
// tests, never while other threads look texts up.
void use(catalog c);
const catalog& current();

}  // namespace lang

// A sentence for the player in the language in use, with its English beside it for the
// logs, which maintainers read.
struct sentence {
  std::string shown, english;
};
sentence say(const char* english, ...) CORVANE_PRINTF(1, 2);

// Names joined as a list, "a, b and c", in the language in use and in English.
sentence listOf(const std::vector<std::string>& names);

// The text in the current language. format_arg lets the compiler check a printf-style
// English key against the arguments given with the translation.
const char* tr(const char* english) __attribute__((format_arg(1)));
// With a context, for one English word that reads differently in two places.
const char* trc(const char* context, const char* english) __attribute__((format_arg(2)));
// The form for the count n ("Build %d" / "Builds %d" style pairs).
const char* trn(const char* one, const char* many, unsigned long n) __attribute__((format_arg(1)))
__attribute__((format_arg(2)));
