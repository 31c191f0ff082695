// corvane-standin: the stand-in for GitHub as a program, for the offline demo. It prints the
// address it listens on and serves until interrupted. Paths in a config file are taken
// relative to the file's folder.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "base/fs.h"
#include "standin.h"

namespace {
const char* usage =
    "usage: corvane-standin [-host 127.0.0.1] [-port 0] [-config FILE]\n"
    "                       [-repo OWNER/NAME=FOLDER] [-zip OWNER/NAME=FILE]\n"
    "                       [-releases OWNER/NAME=FILE] [-manifest OWNER/NAME@TAG=FILE]\n"
    "                       [-fail PATH=STATUS]\n"
    "config: {\"host\", \"port\", \"repos\": {repo: folder}, \"zips\": {repo: file},\n"
    "         \"releases\": {repo: list or file}, \"manifests\": {repo: {tag: manifest or file}},\n"
    "         \"faults\": {path: {\"status\", \"cut\", \"stall\", \"endless\", \"cutAt\", \"times\",\n"
    "                             \"limitReset\", \"announce\"}}}\n";

// Cuts at the first separator only, so "o/n=dir=x" gives "o/n" and "dir=x". Without a separator it
// returns false and leaves both outputs as they were.
bool split2(const std::string& s, char sep, std::string& a, std::string& b) {
  auto i = s.find(sep);
  if (i == std::string::npos) return false;
  a = s.substr(0, i), b = s.substr(i + 1);
  return true;
}

// Ends the program with status 1 when the file cannot be read, so callers need no error path.
std::string readOrDie(const std::string& p) {
  auto t = readFile(p);
  if (!t) {
    std::fprintf(stderr, "%s: %s\n", p.c_str(), t.error().text.c_str());
    std::exit(1);
  }
  return *t;
}

// A JSON value that is a text names a file; anything else is the content itself.
std::string content(const nlohmann::json& v, const std::string& base) {
  if (v.is_string()) return readOrDie(joinPath(base, v.get<std::string>()));
  return v.dump(2);
}

// The object under key, or an empty one.
const nlohmann::json& section(const nlohmann::json& j, const char* key) {
  // Static because a reference to it is returned, which must stay valid while the caller loops
  // over it.
  static const nlohmann::json none = nlohmann::json::object();
  auto it = j.find(key);
  return it != j.end() && it->is_object() ? *it : none;
}

// Absolute paths stay as they are; others start at the config file's folder. Paths given as flags
// do not pass through here and so depend on the working directory.
std::string rel(const std::string& base, const std::string& p) { return p.starts_with("/") ? p : joinPath(base, p); }

// Host and port are overwritten only when the file names them. Flags are handled from left to
// right, so the later one wins: with port 9000 in the file, "-port 8080 -config f" ends at 9000
// and "-config f -port 8080" at 8080.
void loadConfig(standin::server& s, const std::string& file, std::string& host, int& port) {
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // check reports together with JSON that is not an object.
  auto j = nlohmann::json::parse(readOrDie(file), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    std::fprintf(stderr, "%s: not a JSON object\n", file.c_str());
    std::exit(1);
  }
  std::string base = dirName(file);
  if (j.contains("host")) host = j["host"].get<std::string>();
  if (j.contains("port")) port = j["port"].get<int>();
  for (auto& [repo, folder] : section(j, "repos").items()) s.repo(repo, rel(base, folder.get<std::string>()));
  for (auto& [repo, zip] : section(j, "zips").items()) s.zip(repo, rel(base, zip.get<std::string>()));
  for (auto& [repo, list] : section(j, "releases").items()) s.releases(repo, content(list, base));
  for (auto& [repo, tags] : section(j, "manifests").items())
    for (auto& [tag, m] : tags.items()) s.manifest(repo, tag, content(m, base));
  // The values are matched by position, so their order must follow the fault type's members. Each
  // default also fixes the type that is read: -1.0 keeps a "cutAt" of 0.5 from being cut to an
  // integer.
  for (auto& [path, f] : section(j, "faults").items())
    s.fail(path, {f.value("status", 0), f.value("cut", -1LL), f.value("stall", -1LL), f.value("endless", false),
                  f.value("cutAt", -1.0), f.value("times", -1), f.value("limitReset", -1LL), nullptr,
                  f.value("announce", 0ULL)});
}
}  // namespace

int main(int argc, char** argv) {
  standin::server s;
  std::string host = "127.0.0.1";
  int port = 0;
  for (int i = 1; i < argc; i++) {
    // Extra leading dashes are dropped, so "--port" and "-port" are the same flag.
    std::string flag = argv[i];
    while (flag.starts_with("--")) flag.erase(0, 1);
    if (flag == "-h" || flag == "-help") {
      std::fputs(usage, stdout);
      return 0;
    }
    // Every flag from here on takes a value, so one standing last is a usage error with status 2.
    if (i + 1 >= argc) {
      std::fputs(usage, stderr);
      return 2;
    }
    std::string v = argv[++i], a, b;
    if (flag == "-host")
      host = v;
    else if (flag == "-port")
      port = std::atoi(v.c_str());
    else if (flag == "-config")
      loadConfig(s, v, host, port);
    else if (flag == "-repo" && split2(v, '=', a, b))
      s.repo(a, b);
    else if (flag == "-zip" && split2(v, '=', a, b))
      s.zip(a, b);
    else if (flag == "-releases" && split2(v, '=', a, b))
      s.releases(a, readOrDie(b));
    else if (flag == "-fail" && split2(v, '=', a, b))
      s.fail(a, {std::atoi(b.c_str()), -1, -1});
    else if (flag == "-manifest" && split2(v, '=', a, b)) {
      // The "=" was split first, then the "@": "o/n@v1=m.json" becomes "o/n@v1" and "m.json", then
      // "o/n" and "v1".
      std::string repo, tag;
      if (!split2(a, '@', repo, tag)) {
        std::fputs(usage, stderr);
        return 2;
      }
      s.manifest(repo, tag, readOrDie(b));
    } else {
      // Reached by unknown flags and also by known ones whose value lacks its "=", since the
      // failed split2 lets the chain fall through.
      std::fputs(usage, stderr);
      return 2;
    }
  }

  // Signals are taken by sigwait below, not by a handler on whichever thread they hit.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Must come before the server starts: new threads inherit the mask, and a thread without it
  // could take the signal and end the process at once.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  auto p = s.start(host, port);
  if (!p) {
    std::fprintf(stderr, "%s\n", p.error().text.c_str());
    return 1;
  }
  std::printf("%s\n", s.url().c_str());
  // Output to a pipe is held back in a buffer, and the program now blocks; without the flush a
  // script waiting for the address would not see it.
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  s.stop();
  return 0;
}
