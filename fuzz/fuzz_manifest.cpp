// Manifest and state decoding of any bytes: a value or an error, never an exception; a
// manifest that decodes stays in its own folder; a failed state decode changes nothing; what
// decodes is written and read back the same; and any texts the program holds (a folder name
// need not be UTF-8) write a state that reads.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "base/manifest.h"
#include "locate/game.h"

namespace {

bool same(const state& a, const state& b) {
  return a.root == b.root && a.game == b.game && a.built == b.built && a.picked == b.picked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  if (auto m = decodeManifest(text)) {
    (void)m->picked(std::vector<std::string>{"a", ""});
    // A manifest that decodes names a folder of its own under the build root.
    std::string name = m->name();
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) std::abort();
    (void)filesText(*m);
    (void)parseAccent(m->accent);
    (void)perOS(m->setup);
  }

  const state before{"/r", "/g", "b", std::vector<std::string>{"x"}};
  state st = before;
  if (!decodeState(text, st)) {
    if (!same(st, before)) std::abort();  // an error leaves the defaults
  } else {
    state back = before;
    if (!decodeState(encodeState(st), back) || !same(back, st)) std::abort();
  }

  // The same bytes as the texts of a state the program made.
  FuzzedDataProvider in(data, size);
  state made;
  made.root = in.ConsumeRandomLengthString();
  made.game = in.ConsumeRandomLengthString();
  made.built = in.ConsumeRandomLengthString();
  if (in.ConsumeBool()) made.picked = std::vector<std::string>{in.ConsumeRandomLengthString()};
  state read;
  if (!decodeState(encodeState(made), read)) std::abort();
  if (read.picked.has_value() != made.picked.has_value()) std::abort();
  return 0;
}
