// Which catalog of translations the launcher uses: the -lang flag, else the system's
// language (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG; on Windows LANGUAGE, then the user's
// display language). Chosen once,
// before any task starts, since the lookups read the catalog without a lock.
#include <cstdlib>

#include "app/app.h"
#include "base/lang.h"
#include "diag/log.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/wide.h"
#endif

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The user's display language as a locale name ("pt-BR"), or "" when Windows does not say.
std::string windowsLanguage() {
#if defined(_WIN32)
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0)
    return narrow(name);
#endif
  return "";
}

}  // namespace

std::string useLanguage(std::string_view flag) {
  std::vector<std::string> codes;
  for (auto& l : embedded_locales()) codes.emplace_back(l.code);
  std::string code = windows
                         ? lang::choose(flag, env("LANGUAGE"), "", "", windowsLanguage(), codes)
                         : lang::choose(flag, env("LANGUAGE"), env("LC_ALL"), env("LC_MESSAGES"), env("LANG"), codes);
  for (auto& l : embedded_locales())
    if (l.code == code) return useCatalog(code, l.text) ? code : "";
  lang::use({});
  return "";
}

bool useCatalog(const std::string& code, std::string_view text) {
  auto c = lang::parsePo(text, code);
  if (!c) {
    note("translations %s: %s", code.c_str(), c.error().text.c_str());
    lang::use({});
    return false;
  }
  if (!c->refused.empty())
    note("translations %s: %s; its plural texts show in English", code.c_str(), c->refused.c_str());
  lang::use(std::move(*c));
  return true;
}
