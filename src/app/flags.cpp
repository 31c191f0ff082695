// Our own small flag parser: the single-dash style with "-name=value", "-name value" and
// bare bool flags, and a usage text that lists each flag with its help and default.
#include "app/flags.h"

#include "base/lang.h"
#include "base/text.h"

// The help texts go through the translation lookup, so the usage text is in the language
// start-up chose; the flag names and the complaints about a bad command line stay as they are.
std::string usageText(bool allDefault) {
  std::string u = tr("Usage of corvane-launcher:");
  u += "\n  -all\n    \t";
  u += tr("the all-games launcher: open on the list of games");
  // Follows the same allDefault that parseFlags starts `all` from, so the default printed here is
  // the one in force.
  u += allDefault ? " (default true)\n" : "\n";
  u += "  -build\n    \t";
  u += tr("start building at once (the game found or chosen before)");
  u += "\n  -lang string\n    \t";
  u += tr("the language of the launcher's texts: de, es, fr, pt_BR or en (default: the system's)");
  u += "\n  -play\n    \t";
  // The all-games launcher has no single project, so there the first operand names the repository
  // and NAME moves to second place.
  u += allDefault ? tr("start a launcher of a built project without the window: -play owner/repo [NAME]")
                  : tr("start a launcher of the built project without the window: -play [NAME]");
  u += "\n  -remove\n    \t";
  u +=
      tr("remove the build (its folder, download, logs, shortcuts, Steam entries and state; the saves are kept), "
         "print what went, quit; with -steam: only its Steam entries");
  u += "\n  -shots string\n    \t";
  u += tr("render each screen into this folder as a PNG, then quit");
  u += "\n  -steam\n    \t";
  u += allDefault ? tr("add a built project's launchers to Steam without the window: -steam owner/repo")
                  : tr("add the built project's launchers to Steam without the window");
  u += "\n";
  return u;
}

// Returns whether v was readable, not its value: "false" gives true with out set to false. Only
// these exact spellings count, so "yes" or an empty value returns false and leaves out untouched.
static bool parseBool(const std::string& v, bool& out) {
  static const char* yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto y : yes)
    if (v == y) return out = true, true;
  for (auto n : no)
    if (v == n) return out = false, true;
  return false;
}

// Reads args from index 0, so the program's own name must not be among them. A repeated flag
// overwrites its earlier value.
flagsResult parseFlags(const std::vector<std::string>& args, bool allDefault) {
  flagsResult r;
  r.f.all = allDefault;
  auto bad = [&](const std::string& complaint) {
    r.exit = 2;
    r.message = complaint + "\n" + usageText(allDefault);
    return r;
  };
  size_t i = 0;
  for (; i < args.size(); i++) {
    const std::string& a = args[i];
    // A lone "-" is too short to be a flag and becomes an operand. Leaving by break keeps i on it,
    // for the assign after the loop.
    if (a.size() < 2 || a[0] != '-') break;  // the first non-flag ends the flags
    size_t dashes = (a[1] == '-') ? 2 : 1;
    if (dashes == 2 && a.size() == 2) {  // "--" ends the flags
      // The break skips the loop's own increment, so "--" is stepped over here or it would become
      // an operand.
      i++;
      break;
    }
    std::string name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return bad("bad flag syntax: " + a);
    std::string value;
    bool hasValue = false;
    // Splits at the first "=" only: "-shots=a=b" gives name "shots" and value "a=b". The value is
    // cut out first, since the next line shortens name.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "h" || name == "help") {
      r.exit = 0;
      r.message = usageText(allDefault);
      return r;
    }
    bool* on = name == "build"    ? &r.f.build
               : name == "all"    ? &r.f.all
               : name == "play"   ? &r.f.play
               : name == "steam"  ? &r.f.steam
               : name == "remove" ? &r.f.remove
                                  : nullptr;
    if (on) {
      // A bare bool flag never takes the next argument: in "-build false", "false" becomes the
      // first operand and build is true.
      bool v = true;
      if (hasValue && !parseBool(value, v))
        return bad(format("invalid boolean value \"%s\" for -%s: parse error", value.c_str(), name.c_str()));
      *on = v;
    } else if (name == "shots" || name == "lang") {
      // The next argument is taken whatever it looks like, even with a leading dash, and ++i keeps
      // the loop from reading it again.
      if (!hasValue) {
        if (i + 1 >= args.size()) return bad("flag needs an argument: -" + name);
        value = args[++i];
      }
      (name == "shots" ? r.f.shots : r.f.lang) = value;
    } else {
      return bad("flag provided but not defined: -" + name);
    }
  }
  r.f.operands.assign(args.begin() + std::ptrdiff_t(i), args.end());
  // Checked on the final values, so "-play=false -steam" passes.
  if (r.f.play && r.f.steam) return bad("-play and -steam do not go together");
  return r;
}
