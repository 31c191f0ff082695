// The command line: single-dash flags (two dashes too), a value after "=" or as the next
// argument, a bool flag alone meaning true. Arguments after the flags are operands, which
// only -play and -steam read.
#pragma once
#include <string>
#include <vector>

struct flags {
  std::string shots;
  std::string lang;  // the language of the launcher's texts; "" for the system's
  bool build = false;
  bool all = false;
  bool play = false;    // start a launcher of the built project without a window
  bool steam = false;   // add the built project to Steam without a window
  bool remove = false;  // remove the build without a window (saves kept); with steam: only its Steam entries
  std::vector<std::string> operands;  // the arguments after the flags
};

struct flagsResult {
  flags f;
  int exit = -1;        // -1: go on; 0: help was asked; 2: bad command line
  std::string message;  // what to write to standard error (or standard output for help)
};

// The arguments after the flags are kept in operands for -play and -steam.
// args excludes the program's own path. allDefault is the default of -all.
flagsResult parseFlags(const std::vector<std::string>& args, bool allDefault);
std::string usageText(bool allDefault);
