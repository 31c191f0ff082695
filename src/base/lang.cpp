// The .po reader, the Plural-Forms evaluator, the choice of language and the lookups.
// The catalogs are our own compiled-in files, but the reader still refuses what it does not
// understand with the line's number, so a broken catalog fails its test, not a player's run.
#include "base/lang.h"

#include <cstdarg>
#include <deque>
#include <map>
#include <optional>

#include "base/text.h"

namespace lang {

namespace {

// A recursive-descent evaluator of the C expressions that Plural-Forms headers use.
struct pluralParser {
  std::string_view s;
  unsigned long n;
  // The next unread character; it stays at or below s.size(), which keeps the substr in eat from
  // throwing.
  size_t i = 0;
  int depth = 0;
  bool skipped = false;  // inside the side of ?:, && or || that C would not evaluate
  // The first fault only. Parsing runs on after one, so a result means nothing until this has been
  // checked.
  std::string err{};

  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  }
  // Takes the token and moves past it, or leaves i in front of it with just the blanks skipped, so
  // callers can try one operator after another.
  bool eat(std::string_view tok) {
    space();
    if (s.substr(i, tok.size()) != tok) return false;
    // "<" must not take the first half of "<=", nor "=" of "==" and so on.
    if (tok.size() == 1 && i + 1 < s.size() && s[i + 1] == '=' && (tok == "<" || tok == ">" || tok == "!"))
      return false;
    if (tok.size() == 1 && i + 1 < s.size() && s[i + 1] == tok[0] && (tok == "&" || tok == "|")) return false;
    i += tok.size();
    return true;
  }
  // Returns 0 so that callers can unwind in the ordinary way; later faults are mostly consequences
  // of the first and are not recorded.
  unsigned long fault(const char* what) {
    if (err.empty()) err = what;
    return 0;
  }

  unsigned long ternary() {
    // Each parenthesis and each side of a "?:" comes back through here, so this one count bounds
    // the recursion. Error returns leave it raised, which is harmless as the parse has already
    // failed.
    if (++depth > 64) return fault("nested too deeply");
    unsigned long c = orExpr();
    if (eat("?")) {
      // Both sides are read; only the one C evaluates may fail (n==0 ? 0 : 10/n).
      bool was = skipped;
      skipped = was || !c;
      unsigned long a = ternary();
      if (!eat(":")) return fault("\"?\" without \":\"");
      // Including the outer value keeps a side skipped when the whole expression lies in a skipped
      // one. Calling ternary again for the last side makes chains group to the right, as in C:
      // "n==1 ? 0 : n==2 ? 1 : 2".
      skipped = was || c;
      unsigned long b = ternary();
      skipped = was;
      c = c ? a : b;
    }
    depth--;
    return c;
  }
  unsigned long orExpr() {
    unsigned long v = andExpr();
    while (eat("||")) {
      bool was = skipped;
      // The right side must still be read to move i past it. For "n==0 || 10/n" at n = 0, v is 1,
      // the division yields 0 without a fault, and the result is 1.
      skipped = was || v;
      unsigned long r = andExpr();
      skipped = was;
      v = (v || r) ? 1 : 0;
    }
    return v;
  }
  unsigned long andExpr() {
    unsigned long v = eqExpr();
    while (eat("&&")) {
      bool was = skipped;
      skipped = was || !v;
      unsigned long r = eqExpr();
      skipped = was;
      v = (v && r) ? 1 : 0;
    }
    return v;
  }
  unsigned long eqExpr() {
    unsigned long v = relExpr();
    for (;;) {
      if (eat("=="))
        v = v == relExpr();
      else if (eat("!="))
        v = v != relExpr();
      else
        return v;
    }
  }
  // Comparisons group to the left and yield 0 or 1, as in C: "0<n<5" at n = 9 is (0<9)<5, that is
  // 1<5, so 1.
  unsigned long relExpr() {
    unsigned long v = addExpr();
    for (;;) {
      if (eat("<="))
        v = v <= addExpr();
      else if (eat(">="))
        v = v >= addExpr();
      else if (eat("<"))
        v = v < addExpr();
      else if (eat(">"))
        v = v > addExpr();
      else
        return v;
    }
  }
  // Arithmetic is unsigned and wraps: at n = 1, "n-2" is the largest unsigned long, not -1, so
  // "n-2<3" is 0.
  unsigned long addExpr() {
    unsigned long v = mulExpr();
    for (;;) {
      if (eat("+"))
        v += mulExpr();
      else if (eat("-"))
        v -= mulExpr();
      else
        return v;
    }
  }
  unsigned long mulExpr() {
    unsigned long v = unary();
    for (;;) {
      if (eat("*")) {
        v *= unary();
      } else if (eat("/") || eat("%")) {
        // eat has just moved past the operator, so the character behind i tells which of the two
        // it was.
        bool mod = s[i - 1] == '%';
        unsigned long d = unary();
        if (d == 0 && !skipped) return fault("division by zero");
        // A zero divisor gets here only on a skipped side, whose value is thrown away; 0 avoids
        // the real division.
        v = d == 0 ? 0 : mod ? v % d : v / d;
      } else {
        return v;
      }
    }
  }
  // A loop, not a recursion: a rule of a million "!" is read in constant stack.
  unsigned long unary() {
    size_t nots = 0;
    while (eat("!")) nots++;
    unsigned long v = primary();
    if (nots == 0) return v;
    // An odd count negates, an even one only reduces to 0 or 1: "!5" gives 0, "!!5" gives 1.
    return (nots % 2 == 1) == (v == 0) ? 1 : 0;
  }
  unsigned long primary() {
    space();
    if (eat("(")) {
      unsigned long v = ternary();
      if (!eat(")")) return fault("\"(\" without \")\"");
      return v;
    }
    // What follows the letter is not looked at: in "nn" the second one is left over, and
    // pluralIndex reports it as unexpected.
    if (i < s.size() && s[i] == 'n') {
      i++;
      return n;
    }
    if (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      unsigned long v = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (v > 1000000000) return fault("number too large");
        v = v * 10 + static_cast<unsigned long>(s[i++] - '0');
      }
      return v;
    }
    return fault("expected n, a number or \"(\"");
  }
};

// Reads one C-quoted string starting at s[i] (at the opening quote) into out.
bool quoted(std::string_view s, size_t& i, std::string& out) {
  // Appends to out, which is how continuation lines join up, and leaves i after the closing quote
  // so that the caller can refuse trailing text. False means no opening quote, no closing one or
  // an escape not listed below; out may then hold a part of the string.
  if (i >= s.size() || s[i] != '"') return false;
  for (i++; i < s.size(); i++) {
    char c = s[i];
    if (c == '"') {
      i++;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) return false;
    if (s[i] >= '0' && s[i] <= '7') {  // up to three octal digits, as in C
      unsigned v = 0;
      // "\101" is 1*64 + 0*8 + 1 = 65, the letter A; "\400" is 256 and is refused below. The loop
      // stops one past the last digit, so i steps back for the outer i++.
      for (int d = 0; d < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; d++) v = v * 8 + unsigned(s[i++] - '0');
      if (v > 0xff) return false;
      out += char(v);
      i--;
      continue;
    }
    switch (s[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case '"':
        out += '"';
        break;
      case '\'':
        out += '\'';
        break;
      case '?':
        out += '?';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return false;
    }
  }
  return false;
}

// One message while its lines are gathered. hasId tells an empty msgid (the header) from none at
// all, and hasStr tells that the next msgid or msgctxt starts a new message.
struct entry {
  std::string ctx, id, idPlural;
  // Keyed by form number, so that flush meets the forms in ascending order whatever their order in
  // the file. A map also keeps its elements in place, which the pointer to the string being
  // extended relies on.
  std::map<size_t, std::string> strs;
  bool fuzzy = false, hasId = false, hasStr = false;
};

// The colon must follow the name directly, so a longer field name with the same start does not
// match. Case counts, and the first matching line wins.
std::string field(std::string_view header, std::string_view name) {
  for (auto& line : split(header, '\n')) {
    std::string_view l = line;
    if (l.size() > name.size() && l.substr(0, name.size()) == name && l[name.size()] == ':')
      return trim(l.substr(name.size() + 1));
  }
  return "";
}

}  // namespace

Result<unsigned long> pluralIndex(std::string_view expr, unsigned long n) {
  pluralParser p{.s = expr, .n = n};
  unsigned long v = p.ternary();
  p.space();
  // Text left after a complete expression is an error, so "n 1" fails instead of passing as "n".
  // Whether the result is a form that exists is for the caller to check.
  if (p.err.empty() && p.i != expr.size()) p.err = "unexpected \"" + std::string(expr.substr(p.i, 1)) + "\"";
  if (!p.err.empty()) return fail("plural expression \"" + std::string(expr) + "\": " + p.err);
  return v;
}

// Gathers lines into one entry and stores it through flush when the next entry begins or the text
// ends. Only the first unreadable line is reported, and no partial catalog is returned.
Result<catalog> parsePo(std::string_view text, std::string code) {
  catalog c;
  c.code = std::move(code);
  entry e;
  std::string* last = nullptr;  // the string a continuation line extends
  auto flush = [&]() -> Status {
    // An empty msgid with a context is an ordinary message, not the header. A header marked fuzzy
    // is still read.
    if (e.hasId && e.id.empty() && e.ctx.empty()) {
      // The header: only Plural-Forms matters here.
      std::string forms = field(e.strs[0], "Plural-Forms");
      if (!forms.empty()) {
        for (auto& part : split(forms, ';')) {
          std::string p = trim(part);
          // atoi gives 0 for text that is no number, and a negative count turns into a huge
          // size_t; the range check below refuses both.
          if (p.rfind("nplurals=", 0) == 0) c.plurals = static_cast<size_t>(std::atoi(p.c_str() + 9));
          if (p.rfind("plural=", 0) == 0) c.plural = p.substr(7);
        }
        if (c.plurals < 1 || c.plurals > 6) return fail("Plural-Forms: nplurals out of range");
        // Checked over the counts a window shows, not at n = 1 alone: a rule that fails at
        // one of them leaves the plural texts in English, the others translated.
        for (unsigned long n = 0; n <= 1000; n++) {
          auto ok = pluralIndex(c.plural, n);
          if (ok && *ok < c.plurals) continue;
          c.refused =
              ok ? format("plural rule \"%s\": form %lu for n = %lu of %zu forms", c.plural.c_str(), *ok, n, c.plurals)
                 : format("%s (n = %lu)", ok.error().text.c_str(), n);
          // trn takes an empty rule as a sign to use English, while refused keeps the reason. The
          // rule "n" with 2 forms passes for 0 and 1 and is refused at n = 2, where it asks for
          // form 2.
          c.plural.clear();
          break;
        }
      }
    } else if (e.hasId && !e.fuzzy) {
      std::vector<std::string> forms;
      for (auto& [idx, s] : e.strs) {
        // Forms must run 0, 1, 2 without a gap, since they become positions in a vector: msgstr[0]
        // with msgstr[2] fails because 2 is met when the size is 1.
        if (idx != forms.size()) return fail("msgid \"" + e.id + "\": msgstr forms out of order");
        forms.push_back(s);
      }
      bool any = false;
      for (auto& f : forms) any = any || !f.empty();
      // An entry with no translated form is left out; one with some is kept, and the lookups test
      // each form for emptiness. The key must match what trc builds. The plural msgid is not part
      // of it, so trn finds an entry by its singular.
      if (any) c.texts[e.ctx.empty() ? e.id : e.ctx + '\x04' + e.id] = std::move(forms);
    }
    e = entry{};
    // Cleared with the entry, so a stray string after it is refused instead of being joined to the
    // next one.
    last = nullptr;
    return {};
  };

  // Editors on Windows often save one ahead of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t lineNo = 0;
  for (auto& raw : split(text, '\n')) {
    lineNo++;
    std::string line = trim(raw);
    auto bad = [&](const std::string& why) { return fail(format("line %zu: %s", lineNo, why.c_str())); };
    if (line.empty()) continue;
    if (line[0] == '#') {
      // A comment after a msgstr belongs to the next message. Without storing the finished one
      // first, a fuzzy flag would discard the wrong entry.
      if (e.hasStr)
        if (auto ok = flush(); !ok) return bad(ok.error().text);
      if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) e.fuzzy = true;
      // Obsolete entries ("#~ msgid ...") are passed over here as well, since they start with "#".
      continue;
    }
    size_t i = 0;
    if (line[0] == '"') {
      if (!last) return bad("a string outside an entry");
      if (!quoted(line, i, *last) || i != line.size()) return bad("malformed string");
      continue;
    }
    size_t sp = line.find_first_of(" \t");
    if (sp == std::string::npos) return bad("expected a keyword and a string");
    std::string key = line.substr(0, sp);
    i = line.find('"', sp);
    if (i == std::string::npos || trim(std::string_view(line).substr(sp, i - sp)).size())
      return bad("expected a string after " + key);
    // Without a msgstr in between nothing is stored, and a repeated msgid is then refused below.
    if ((key == "msgctxt" || key == "msgid") && e.hasStr)
      if (auto ok = flush(); !ok) return bad(ok.error().text);
    if (key == "msgctxt") {
      if (e.hasId) return bad("msgctxt after msgid");
      last = &e.ctx;
    } else if (key == "msgid") {
      if (e.hasId) return bad("a second msgid");
      e.hasId = true;
      last = &e.id;
    } else if (key == "msgid_plural") {
      if (!e.hasId || e.hasStr) return bad("msgid_plural out of place");
      last = &e.idPlural;
    } else if (key == "msgstr" || key.rfind("msgstr[", 0) == 0) {
      if (!e.hasId) return bad(key + " without msgid");
      size_t idx = 0;
      if (key != "msgstr") {
        if (key.back() != ']') return bad("malformed " + key);
        // "msgstr[2]" has 9 characters, so one is taken from position 7: "2". The prefix and the
        // bracket check ensure at least 8, so the subtraction cannot wrap; "msgstr[]" gives no
        // digit and is refused.
        std::string digits = key.substr(7, key.size() - 8);
        if (digits.empty() || digits.size() > 1 || digits[0] < '0' || digits[0] > '9') return bad("malformed " + key);
        idx = static_cast<size_t>(digits[0] - '0');
      }
      // A plain msgstr is form 0, so it clashes with msgstr[0] too.
      if (e.strs.count(idx)) return bad("a second " + key);
      e.hasStr = true;
      last = &e.strs[idx];
    } else {
      return bad("unknown keyword " + key);
    }
    if (!quoted(line, i, *last) || i != line.size()) return bad("malformed string");
  }
  if (e.hasId && !e.hasStr) return fail(format("line %zu: msgid without msgstr", lineNo));
  // The last entry has no successor to trigger its storing.
  if (auto ok = flush(); !ok) return fail(ok.error());
  return c;
}

namespace {

// The language part and the whole code of a locale value: "pt_BR.UTF-8" → pt_BR; "C" and
// "POSIX" are English.
std::string localeCode(std::string_view v) {
  std::string s(v.substr(0, v.find_first_of(".@")));
  for (auto& ch : s)
    if (ch == '-') ch = '_';
  if (s == "C" || s == "POSIX") return "en";
  return s;
}

std::string language(std::string_view code) { return std::string(code.substr(0, code.find('_'))); }

std::deque<catalog>& catalogs() {
  // The first element is the empty catalog that stands for English. A deque does not move its
  // elements on push_back, so the active pointer and the texts already handed out survive a later
  // use().
  static std::deque<catalog> all{catalog{}};  // kept whole: earlier texts stay valid
  return all;
}
const catalog* active = nullptr;

const char* lookup(const std::string& key, const char* english, size_t form) {
  const catalog& c = current();
  auto it = c.texts.find(key);
  // A missing or empty form gives back the very pointer passed in, which say relies on to see that
  // there was no translation.
  if (it == c.texts.end() || form >= it->second.size() || it->second[form].empty()) return english;
  return it->second[form].c_str();
}

}  // namespace

namespace {
// The catalog for one locale value: "" for English, nothing when none fits.
std::optional<std::string> match(std::string_view value, const std::vector<std::string>& available) {
  std::string code = localeCode(value);
  if (code.empty()) return std::nullopt;
  // English needs no catalog, so the empty string is a real answer here and ends the search in
  // choose; nullopt lets it go on.
  if (language(code) == "en") return "";
  // The exact code goes first, then the bare language, then a sibling region: "pt_BR" takes pt_BR,
  // else pt, else the first other pt such as pt_PT.
  for (auto& a : available)
    if (a == code) return a;
  for (auto& a : available)
    if (a == language(code)) return a;
  for (auto& a : available)
    if (language(a) == language(code)) return a;
  return std::nullopt;
}
}  // namespace

std::string choose(std::string_view flag, std::string_view languageList, std::string_view lcAll,
                   std::string_view lcMessages, std::string_view langVar, const std::vector<std::string>& available) {
  // A flag that fits no catalog means English; the environment is not asked then.
  if (!flag.empty()) return match(flag, available).value_or("");
  std::string_view locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : langVar;
  std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  // As in gettext, the language list counts only when a locale other than C or POSIX is set. Its
  // entries are tried in order, and the first that fits wins.
  if (!name.empty() && name != "C" && name != "POSIX")
    for (auto& entry : split(languageList, ':'))
      if (auto m = match(entry, available)) return *m;
  return match(locale, available).value_or("");
}

void use(catalog c) {
  catalogs().push_back(std::move(c));
  active = &catalogs().back();
}

const catalog& current() { return active ? *active : catalogs().front(); }

}  // namespace lang

sentence say(const char* english, ...) {
  va_list ap, again;
  va_start(ap, english);
  // Formatting uses up the argument list, so a second text needs its own copy. A translation must
  // therefore take the same arguments, of the same types, as the English format.
  va_copy(again, ap);
  sentence s;
  s.english = vformat(english, ap);
  const char* shown = tr(english);
  // Compares pointers, not text: the same pointer means untranslated, and the finished English
  // text is reused.
  s.shown = shown == english ? s.english : vformat(shown, again);
  va_end(again);
  va_end(ap);
  return s;
}

// Builds both texts side by side with the names unchanged in each: three names give "a, b and c",
// one stands alone, and an empty list leaves both texts empty.
sentence listOf(const std::vector<std::string>& names) {
  sentence s;
  for (size_t i = 0; i < names.size(); i++) {
    bool last = i + 1 == names.size();
    if (i > 0 && last) {
      // TRANSLATORS: between the last two names of a list ("cmake and ninja"); keep the spaces.
      s.shown += trc("joining a list", " and ");
      s.english += " and ";
    } else if (i > 0) {
      // TRANSLATORS: between the other names of a list ("cmake, ninja and cc"); keep the space.
      s.shown += trc("joining a list", ", ");
      s.english += ", ";
    }
    s.shown += names[i];
    s.english += names[i];
  }
  return s;
}

const char* tr(const char* english) { return lang::lookup(english, english, 0); }

const char* trc(const char* context, const char* english) {
  // The separator is the one parsePo puts between context and msgid; the two must change together.
  return lang::lookup(std::string(context) + '\x04' + english, english, 0);
}

const char* trn(const char* one, const char* many, unsigned long n) {
  const lang::catalog& c = lang::current();
  auto it = c.texts.find(one);
  if (it != c.texts.end() && !c.plural.empty()) {
    auto idx = lang::pluralIndex(c.plural, n);
    // The rule was tried only up to n = 1000, and an entry may hold fewer forms than the header
    // declares, so the result is checked again. A failure falls back to the English choice between
    // one and many.
    if (idx && *idx < it->second.size() && !it->second[*idx].empty()) return it->second[*idx].c_str();
  }
  return n == 1 ? one : many;
}
