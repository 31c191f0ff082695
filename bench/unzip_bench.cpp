// The unpack's goals side by side, each beside what it is measured against in the same run:
//   unzipBeside      unpacking big.zip (116 MB, 16,800 files) into an empty folder on 4 threads
//                    and on 1, beside Info-ZIP's unzip -o -q (goal on 4: at most 0.2 of its time)
//   overRecord       the same archive again over its own record, beside a fresh unpack
//                    (goal: at most 0.05 of its time, no file written), named by its checksum
//                    as a build names it, and unnamed (its directory read, every file checked)
//   fetchBeside      download + unpack from the local stand-in in a process of its own
//                    (unzip_peak), beside curl + Info-ZIP (goal: at most 0.3 of their time), and
//                    that process's peak memory
//   fetchPeak        that peak on 2 and 15 threads, for big.zip and big200.zip
//   launcherMemory   the real launcher under the X display: resident at rest on its start
//                    screen (goal: at most 32 MB) and its peak through a build from big.zip
//                    (goal: at most 40 MB)
// The archives come from unzip-archives.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/manifest.h"
#include "base/sha256.h"
#include "pipeline/fetch.h"
#include "pipeline/record.h"
#include "pipeline/unpack.h"
#include "standin.h"

extern char** environ;

namespace {
namespace fsys = std::filesystem;
using steady = std::chrono::steady_clock;

const std::string data = std::string(CORVANE_BINARY_DIR) + "/bench-data";

const std::string& archives() {
  static const std::string dir = [] {
    std::string cmd = "bash '" + std::string(CORVANE_SOURCE_DIR) + "/bench/unzip-archives.sh' '" + data + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "unzip-archives.sh failed\n");
    return data;
  }();
  return dir;
}

// An empty folder beside the archives, on the same file system for every tool.
std::string emptyFolder(const std::string& name) {
  std::string d = data + "/" + name;
  std::error_code ec;
  fsys::remove_all(d, ec);
  fsys::create_directories(d, ec);
  return d;
}

double seconds(steady::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds a shell command takes; negative when it fails.
double timedShell(const std::string& cmd) {
  auto t0 = steady::now();
  int rc = std::system(cmd.c_str());
  return rc == 0 ? seconds(steady::now() - t0) : -1;
}

void unzipBeside(benchmark::State& state) {
  std::string zip = archives() + "/big.zip";
  fetchOptions o;
  o.threads = unsigned(state.range(0));
  double infoZip = 0, ours = 0;
  for (auto _ : state) {
    std::string a = emptyFolder("infozip"), b = emptyFolder("ours");
    double t = timedShell("unzip -o -q '" + zip + "' -d '" + a + "'");
    auto t1 = steady::now();
    auto st = unzip(zip, b, o);
    auto t2 = steady::now();
    if (t < 0 || !st) {
      state.SkipWithError(st ? "unzip -o -q failed" : st.error().text.c_str());
      break;
    }
    infoZip += t;
    ours += seconds(t2 - t1);
    state.SetIterationTime(seconds(t2 - t1));
  }
  state.counters["infozip_s"] = benchmark::Counter(infoZip, benchmark::Counter::kAvgIterations);
  state.counters["ours_over_infozip"] = infoZip > 0 ? ours / infoZip : 0;
  emptyFolder("infozip"), emptyFolder("ours");
}
BENCHMARK(unzipBeside)->Arg(4)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The SHA-256 of a file, as the download reports it for the archive it wrote.
std::string sha256Of(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  sha256 h;
  std::vector<char> buf(1 << 20);
  while (f.read(buf.data(), std::streamsize(buf.size())) || f.gcount() > 0) h.update({buf.data(), size_t(f.gcount())});
  return h.hex();
}

// Each iteration: a fresh unpack, then the same archive over the record it left. Argument 1:
// as a build does it, the archive named by the checksum its download gave; 0: unnamed, so the
// directory is read and every file checked.
void overRecord(benchmark::State& state) {
  std::string zip = archives() + "/big.zip";
  fetchOptions o;
  o.threads = 4;
  unpackFrom from;
  if (state.range(0))
    from = {"main", sha256Of(zip), "http://127.0.0.1/bench/big/archive/main.zip", int64_t(fsys::file_size(zip))};
  double fresh = 0, again = 0, written = 0;
  for (auto _ : state) {
    std::string d = emptyFolder("record");
    auto t0 = steady::now();
    auto a = unzipFrom(zip, d, o, from);
    auto t1 = steady::now();
    std::vector<std::pair<std::string, std::optional<fileStamp>>> before;
    for (auto& e : fsys::recursive_directory_iterator(d))
      if (e.is_regular_file()) before.emplace_back(e.path().string(), stampOf(e.path().string()));
    auto t2 = steady::now();
    auto b = unzipFrom(zip, d, o, from);
    auto t3 = steady::now();
    if (!a || !b) {
      state.SkipWithError((a ? b : a).error().text.c_str());
      break;
    }
    for (auto& [p, s] : before) written += stampOf(p) != s;
    fresh += seconds(t1 - t0);
    again += seconds(t3 - t2);
    state.SetIterationTime(seconds(t3 - t2));
  }
  state.counters["fresh_s"] = benchmark::Counter(fresh, benchmark::Counter::kAvgIterations);
  state.counters["again_over_fresh"] = fresh > 0 ? again / fresh : 0;
  state.counters["files_written"] = benchmark::Counter(written, benchmark::Counter::kAvgIterations);
  emptyFolder("record");
}
BENCHMARK(overRecord)->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// unzip_peak's peak resident memory in kilobytes (its only output), or -1.
long peakOf(const std::string& url, const std::string& repo, const std::string& dest, long threads) {
  std::string cmd = "CORVANE_GITHUB_URL='" + url + "' '" + std::string(CORVANE_BINARY_DIR) + "/bench/unzip_peak' " +
                    repo + " main '" + dest + "' " + std::to_string(threads);
  std::FILE* p = popen(cmd.c_str(), "r");
  long kb = 0;
  if (!p || std::fscanf(p, "%ld", &kb) != 1) kb = -1;
  if (p && pclose(p) != 0) kb = -1;
  return kb;
}

void fetchBeside(benchmark::State& state) {
  standin::server gh;
  gh.zip("bench/big", archives() + "/big.zip");
  if (!gh.start()) return state.SkipWithError("the stand-in did not start");
  double ours = 0, theirs = 0, peak = 0;
  for (auto _ : state) {
    std::string a = emptyFolder("infozip"), b = emptyFolder("ours");
    double t = timedShell("curl -sfL -o '" + a + "/a.zip' '" + gh.url() +
                          "/bench/big/archive/main.zip' && unzip -o -q '" + a + "/a.zip' -d '" + a + "'");
    auto t1 = steady::now();
    long kb = peakOf(gh.url(), "bench/big", b, 4);
    auto t2 = steady::now();
    if (t < 0 || kb <= 0) {
      state.SkipWithError(t < 0 ? "curl + unzip failed" : "unzip_peak failed");
      break;
    }
    theirs += t;
    ours += seconds(t2 - t1);
    peak = std::max(peak, double(kb) / 1024);
    state.SetIterationTime(seconds(t2 - t1));
  }
  state.counters["curl_infozip_s"] = benchmark::Counter(theirs, benchmark::Counter::kAvgIterations);
  state.counters["ours_over_them"] = theirs > 0 ? ours / theirs : 0;
  state.counters["peak_MB"] = peak;
  emptyFolder("infozip"), emptyFolder("ours");
}
BENCHMARK(fetchBeside)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Arguments: the archive (0 big.zip, 1 big200.zip) and the threads.
void fetchPeak(benchmark::State& state) {
  const char* name = state.range(0) == 0 ? "big" : "big200";
  standin::server gh;
  gh.zip(std::string("bench/") + name, archives() + "/" + name + ".zip");
  if (!gh.start()) return state.SkipWithError("the stand-in did not start");
  double peak = 0;
  for (auto _ : state) {
    long kb = peakOf(gh.url(), std::string("bench/") + name, emptyFolder("peak"), long(state.range(1)));
    if (kb <= 0) {
      state.SkipWithError("unzip_peak failed");
      break;
    }
    peak = std::max(peak, double(kb) / 1024);
  }
  state.counters["peak_MB"] = peak;
  emptyFolder("peak");
}
BENCHMARK(fetchPeak)->ArgsProduct({{0, 1}, {2, 15}})->Iterations(2)->Unit(benchmark::kMillisecond);

long statusKb(pid_t pid, const char* field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.starts_with(std::string(field) + ":")) return std::atol(line.c_str() + std::strlen(field) + 1);
  return 0;
}

// The real launcher in a world of its own (home, configuration, the game's files, the state
// naming them), started with `args` against the stand-in at `url`.
struct launched {
  std::string dir;
  pid_t pid = 0;
  launched(const std::string& url, std::vector<std::string> args) {
    dir = emptyFolder("launcher");
    auto m = decodeManifest(embedded_manifest());
    std::string game = dir + "/game", config = dir + "/config";
    fsys::create_directories(game);
    fsys::create_directories(config + "/corvane-launcher");
    fsys::create_directories(dir + "/home");
    for (auto& f : m->game.files) std::ofstream(game + "/" + f) << "sample game data\n";
    state s;
    s.root = dir + "/builds", s.game = game;
    std::ofstream(config + "/corvane-launcher/" + m->name() + ".json") << encodeState(s);
    std::vector<std::string> env{"HOME=" + dir + "/home", "XDG_CONFIG_HOME=" + config};
    for (const char* host : {"CORVANE_GITHUB_URL=", "CORVANE_GITHUB_API_URL=", "CORVANE_GITHUB_RAW_URL="})
      env.push_back(host + url);
    for (char** e = environ; *e; e++)
      if (!std::string_view(*e).starts_with("HOME=") && !std::string_view(*e).starts_with("XDG_CONFIG_HOME=") &&
          !std::string_view(*e).starts_with("CORVANE_"))
        env.push_back(*e);
    std::string exe = std::string(CORVANE_BINARY_DIR) + "/src/corvane-launcher";
    std::vector<char*> argv{exe.data()}, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&fa);
  }
  std::string runningLog() const {
    std::ifstream f(dir + "/config/corvane-launcher/launcher.log");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  ~launched() {
    if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    emptyFolder("launcher");
  }
};

void launcherMemory(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("needs an X display (xvfb-run)");
  standin::server gh;
  auto m = decodeManifest(embedded_manifest());
  gh.zip(m->repo, archives() + "/big.zip");
  if (!gh.start()) return state.SkipWithError("the stand-in did not start");
  double rest = 0, whole = 0;
  for (auto _ : state) {
    {
      launched l(gh.url(), {});
      std::this_thread::sleep_for(std::chrono::seconds(4));  // drawn, settled
      rest = std::max(rest, double(statusKb(l.pid, "VmRSS")) / 1024);
    }
    // A build whose setup is not in the archive: it ends on the fail screen after the unpack.
    launched l(gh.url(), {"-build"});
    auto end = steady::now() + std::chrono::minutes(5);
    long peak = 0;
    while (steady::now() < end && l.runningLog().find("setup exit") == std::string::npos) {
      peak = std::max(peak, statusKb(l.pid, "VmHWM"));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    peak = std::max(peak, statusKb(l.pid, "VmHWM"));
    if (l.runningLog().find("setup exit") == std::string::npos) {
      state.SkipWithError("the build of big.zip did not end");
      break;
    }
    whole = std::max(whole, double(peak) / 1024);
  }
  state.counters["rest_MB"] = rest;
  state.counters["build_peak_MB"] = whole;
}
BENCHMARK(launcherMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace
