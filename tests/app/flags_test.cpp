// The command line, parsed in-process as a table and through the real binary for the exit
// codes and for a bad command line never touching the log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "app/flags.h"
#include "support.h"

// Pins down how the launcher turns its arguments into settings, an exit code and a message. The
// parser tests call parseFlags directly and compare fields row by row; the later ones run the
// built program through a shell and look only at its exit code and printed text. An exit of -1
// means that parsing ended without a reason to quit, 0 that help was asked for, and 2 that the
// command line was wrong.
TEST(Flags, Table) {
  struct row {
    std::vector<std::string> args;
    // Becomes f.all when no -all is given; an explicit value wins, so true with "-all=false" gives
    // false.
    bool allDefault;
    int exit;
    std::string shots;
    bool build, all;
  } rows[] = {
      {{}, false, -1, "", false, false},
      {{}, true, -1, "", false, true},
      {{"-shots", "out"}, false, -1, "out", false, false},
      {{"--shots=out", "-build"}, false, -1, "out", true, false},
      {{"-all=false"}, true, -1, "", false, false},
      {{"--all"}, false, -1, "", false, true},
      {{"-build=true", "-all=0"}, true, -1, "", true, false},
      {{"-build", "extra", "-bogus"}, false, -1, "", true, false},  // after the flags: ignored
      {{"-h"}, false, 0, "", false, false},
      {{"--help"}, false, 0, "", false, false},
      {{"-bogus"}, false, 2, "", false, false},
      {{"-build=maybe"}, false, 2, "", false, false},
      {{"-shots"}, false, 2, "", false, false},
  };
  for (auto& r : rows) {
    auto got = parseFlags(r.args, r.allDefault);
    std::string name = r.args.empty() ? "(none)" : r.args[0];
    EXPECT_EQ(got.exit, r.exit) << name;
    // Rows that end in 0 or 2 stop here, so the flag values they list are placeholders and are not
    // compared.
    if (r.exit != -1) continue;
    EXPECT_EQ(got.f.shots, r.shots) << name;
    EXPECT_EQ(got.f.build, r.build) << name;
    EXPECT_EQ(got.f.all, r.all) << name;
  }
  // A refusal has to carry both the offending flag and the usage text, here recognised by the line
  // for -shots.
  auto bad = parseFlags({"-nope"}, false);
  EXPECT_NE(bad.message.find("-nope"), std::string::npos);
  EXPECT_NE(bad.message.find("render each screen into this folder as a PNG, then quit"), std::string::npos);
}

// Operands begin at the first argument that is not a flag or a flag's value. A bare "--" ends the
// flags too and is dropped, so "-dash.sh" after it arrives as a name instead of being refused as
// an unknown flag.
TEST(Flags, PlayAndSteamTakeTheOperands) {
  using list = std::vector<std::string>;
  struct row {
    list args;
    int exit;
    bool play, steam, remove;
    list operands;
  } rows[] = {
      {{"-play"}, -1, true, false, false, {}},
      {{"-play", "Tidewright Isles.sh"}, -1, true, false, false, {"Tidewright Isles.sh"}},
      {{"-all", "-play", "o/r", "Game"}, -1, true, false, false, {"o/r", "Game"}},
      {{"-play", "--", "-dash.sh"}, -1, true, false, false, {"-dash.sh"}},
      {{"-steam", "-remove"}, -1, false, true, true, {}},
      {{"--steam", "o/r"}, -1, false, true, false, {"o/r"}},
      {{"-build", "extra"}, -1, false, false, false, {"extra"}},
      {{"-remove"}, -1, false, false, true, {}},  // alone: the build removed
      {{"-play", "-steam"}, 2, true, true, false, {}},
      {{"-play=maybe"}, 2, false, false, false, {}},
  };
  // The messages read args[0] unguarded, so a row added here needs at least one argument.
  for (auto& r : rows) {
    auto got = parseFlags(r.args, false);
    EXPECT_EQ(got.exit, r.exit) << r.args[0] << " " << got.message;
    if (r.exit != -1) continue;
    EXPECT_EQ(got.f.play, r.play) << r.args[0];
    EXPECT_EQ(got.f.steam, r.steam) << r.args[0];
    EXPECT_EQ(got.f.remove, r.remove) << r.args[0];
    EXPECT_EQ(got.f.operands, r.operands) << r.args[0];
  }
  EXPECT_NE(usageText(false).find("-play [NAME]"), std::string::npos);
  EXPECT_NE(usageText(true).find("-play owner/repo [NAME]"), std::string::npos);
}

TEST(Flags, Language) {
  // "de" must be consumed as the value of -lang; taken as an operand it would end the flags, and
  // -shots would stay unset.
  auto both = parseFlags({"-lang", "de", "-shots", "out"}, false);
  EXPECT_EQ(both.exit, -1);
  EXPECT_EQ(both.f.lang, "de");
  EXPECT_EQ(both.f.shots, "out");
  EXPECT_EQ(parseFlags({"--lang=pt_BR"}, false).f.lang, "pt_BR");
  EXPECT_EQ(parseFlags({}, false).f.lang, "");
  auto missing = parseFlags({"-lang"}, false);
  EXPECT_EQ(missing.exit, 2);
  EXPECT_NE(missing.message.find("flag needs an argument: -lang"), std::string::npos);
  EXPECT_NE(usageText(false).find("-lang string"), std::string::npos);
}

// Appends to errOut without clearing it, so each call needs a fresh string. The shell splits args
// at spaces. Returns -1 when the status is not a normal exit.
static int runBinary(const std::string& args, std::string& errOut) {
  // popen captures standard output only; the redirect brings error messages into the same text.
  std::string cmd = std::string(CORVANE_BINARY_DIR) + "/src/corvane-launcher " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) errOut.append(buf, n);
  // pclose waits for the program and gives a wait status, which has to be decoded before it
  // compares with 0 or 2.
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Flags, ExitCodesOfTheBinary) {
  tempHome h;
  struct row {
    const char* args;
    int exit;
    const char* says;
  } rows[] = {
      {"-h", 0, "start building at once (the game found or chosen before)"},
      {"-help", 0, "the all-games launcher: open on the list of games"},
      {"-frobnicate", 2, "flag provided but not defined: -frobnicate"},
      {"--all=perhaps", 2, "invalid boolean value"},
      {"-lang de -h", 0, "sofort mit dem Bauen beginnen"},  // the usage text in the chosen language
      {"-lang=es -bogus", 2, "dibujar cada pantalla como PNG"},
  };
  for (auto& r : rows) {
    std::string out;
    EXPECT_EQ(runBinary(r.args, out), r.exit) << r.args;
    EXPECT_NE(out.find(r.says), std::string::npos) << r.args << ": " << out;
  }
  // None of these reached the log.
  EXPECT_FALSE(std::filesystem::exists(h.path("config/corvane-launcher/launcher.log")));
}

// The language of the real binary's usage text from its environment: LANGUAGE's first entry
// that the launcher has, over LANG, unless the locale is C.
TEST(Flags, LanguageListOfTheEnvironment) {
  tempHome h;
  struct row {
    const char *language, *lcAll, *lang, *says;
  } rows[] = {
      {"sv:fr:de", "", "de_DE.UTF-8", "commencer la compilation tout de suite"},
      {"sv", "", "de_DE.UTF-8", "sofort mit dem Bauen beginnen"},
      {"fr", "C", "de_DE.UTF-8", "start building at once"},
  };
  for (auto& r : rows) {
    h.set("LANGUAGE", r.language);
    h.set("LC_ALL", r.lcAll);
    // LC_MESSAGES outranks LANG, so a value left from the tester's own session could decide the
    // second row, where "sv" is not available and LANG must give German.
    h.set("LC_MESSAGES", "");
    h.set("LANG", r.lang);
    std::string out;
    EXPECT_EQ(runBinary("-h", out), 0) << r.language;
    EXPECT_NE(out.find(r.says), std::string::npos) << r.language << ": " << out;
  }
}
