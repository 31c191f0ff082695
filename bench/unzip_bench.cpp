// Unpacking a large GitHub-style archive into an empty folder, beside Info-ZIP's unzip -o -q
// on the same archive into the same kind of folder in the same run (target: at most half of
// its time), and the peak memory of a process that downloads an archive from the local
// stand-in and unpacks it on 2 and on 15 threads (target: at most 48 MB for big.zip, 116 MB
// and 16,700 files, whatever the thread count). The archives come from unzip-archives.sh.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pipeline/fetch.h"
#include "standin.h"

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

// An empty folder beside the archives, on the same file system for both tools.
std::string emptyFolder(const char* name) {
  std::string d = data + "/" + name;
  std::error_code ec;
  fsys::remove_all(d, ec);
  fsys::create_directories(d, ec);
  return d;
}

double seconds(steady::duration d) { return std::chrono::duration<double>(d).count(); }

// Each iteration: Info-ZIP first, then ours, into fresh folders; the reported time is ours.
void unzipBeside(benchmark::State& state) {
  std::string zip = archives() + "/big.zip";
  fetchOptions o;
  o.threads = unsigned(state.range(0));
  double infoZip = 0, ours = 0;
  for (auto _ : state) {
    std::string a = emptyFolder("infozip"), b = emptyFolder("ours");
    std::string cmd = "unzip -o -q '" + zip + "' -d '" + a + "'";
    auto t0 = steady::now();
    int rc = std::system(cmd.c_str());
    auto t1 = steady::now();
    auto st = unzip(zip, b, o);
    auto t2 = steady::now();
    if (rc != 0 || !st) {
      state.SkipWithError(st ? "unzip -o -q failed" : st.error().text.c_str());
      break;
    }
    infoZip += seconds(t1 - t0);
    ours += seconds(t2 - t1);
    state.SetIterationTime(seconds(t2 - t1));
  }
  state.counters["infozip_s"] = benchmark::Counter(infoZip, benchmark::Counter::kAvgIterations);
  state.counters["ours_over_infozip"] = infoZip > 0 ? ours / infoZip : 0;
  emptyFolder("infozip"), emptyFolder("ours");
}
// 0 is the machine's own choice of threads; 2 stands for a two-core machine.
BENCHMARK(unzipBeside)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The download and the unpack in a process of their own (unzip_peak), so its peak resident
// memory is theirs alone. Arguments: the archive (0 big.zip, 1 big200.zip) and the threads.
void fetchPeak(benchmark::State& state) {
  const char* name = state.range(0) == 0 ? "big" : "big200";
  standin::server gh;
  gh.zip(std::string("bench/") + name, archives() + "/" + name + ".zip");
  if (!gh.start()) {
    state.SkipWithError("the stand-in did not start");
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    std::string dest = emptyFolder("peak");
    std::string cmd = "CORVANE_GITHUB_URL='" + gh.url() + "' '" + std::string(CORVANE_BINARY_DIR) +
                      "/bench/unzip_peak' bench/" + name + " main '" + dest + "' " + std::to_string(state.range(1));
    std::FILE* p = popen(cmd.c_str(), "r");
    long kb = 0;
    if (!p || std::fscanf(p, "%ld", &kb) != 1) kb = -1;
    if (p) pclose(p);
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
}  // namespace
