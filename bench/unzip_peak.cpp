// unzip_peak REPO REF DEST [THREADS]: fetches REPO at REF from the GitHub host of the
// environment into DEST, unpacking on THREADS threads (0 or none: the machine's choice), and
// prints the process's peak resident memory in kilobytes (0 and a message on a failure).
// unzip_peak -unzip ZIP DEST [THREADS [SHA256]]: the same for the unpack of a ZIP file alone,
// with SHA256 named as a build names the archive it downloaded (so a second unpack of the same
// bytes over its own record can see it has nothing to do). After the peak it prints the
// seconds the fetch or unpack took. Run by the unzip benchmark and tools/figures.py; it does
// nothing else, so the peak is the pipeline's.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "pipeline/fetch.h"
#include "pipeline/unpack.h"

int main(int argc, char** argv) {
  bool unpackOnly = argc > 1 && std::string_view(argv[1]) == "-unzip";
  if (argc < 4 || argc > (unpackOnly ? 6 : 5)) {
    std::fprintf(stderr, "usage: unzip_peak REPO REF DEST [THREADS] | unzip_peak -unzip ZIP DEST [THREADS [SHA256]]\n");
    return 2;
  }
  fetchOptions o;
  if (argc >= 5) o.threads = unsigned(std::strtoul(argv[4], nullptr, 10));
  Status st;
  auto t0 = std::chrono::steady_clock::now();
  if (unpackOnly && argc == 6) {
    std::error_code ec;
    auto size = std::filesystem::file_size(argv[2], ec);
    st = unzipFrom(argv[2], argv[3], o, {"main", argv[5], "file://" + std::string(argv[2]), int64_t(size)});
  } else if (unpackOnly) {
    st = unzip(argv[2], argv[3], o);
  } else if (auto r = fetch(argv[1], argv[2], argv[3], o); !r) {
    st = std::unexpected(r.error());
  }
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!st) {
    std::fprintf(stderr, "%s\n", st.error().text.c_str());
    std::printf("0\n");
    return 1;
  }
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%ld %.4f\n", ru.ru_maxrss, took);
  return 0;
}
