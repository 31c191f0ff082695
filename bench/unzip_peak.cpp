// unzip_peak REPO REF DEST [THREADS]: fetches REPO at REF from the GitHub host of the
// environment into DEST, unpacking on THREADS threads (0 or none: the machine's choice), and
// prints the process's peak resident memory in kilobytes (0 and a message on a failure).
// unzip_peak -unzip ZIP DEST [THREADS]: the same for the unpack of a ZIP file alone. Run by the
// unzip benchmark and tools/figures.py; it does nothing else, so the peak is the pipeline's.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pipeline/fetch.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: unzip_peak REPO REF DEST [THREADS] | unzip_peak -unzip ZIP DEST [THREADS]\n");
    return 2;
  }
  fetchOptions o;
  if (argc == 5) o.threads = unsigned(std::strtoul(argv[4], nullptr, 10));
  Status st;
  if (std::string_view(argv[1]) == "-unzip") st = unzip(argv[2], argv[3], o);
  else if (auto r = fetch(argv[1], argv[2], argv[3], o); !r) st = std::unexpected(r.error());
  if (!st) {
    std::fprintf(stderr, "%s\n", st.error().text.c_str());
    std::printf("0\n");
    return 1;
  }
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%ld\n", ru.ru_maxrss);
  return 0;
}
