// Reading a PE file's COFF symbol table: the file header names the table and its size, a
// string table follows it, and a function's address is its section's plus its value. Read
// once per file and kept sorted (a crash report looks up a few dozen frames); a file that is
// not a PE image, or claims tables beyond bounds, yields no names.
#include "diag/symbols_windows.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace {

struct function {
  uint32_t rva;
  std::string name;
};

constexpr uint32_t kMaxSymbols = 4u << 20;  // far beyond the launcher's ~60 000
constexpr uint32_t kMaxStrings = 256u << 20;

template <class T>
T at(const std::vector<char>& b, size_t off) {
  T v{};
  if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

bool readAt(std::ifstream& f, uint64_t off, size_t n, std::vector<char>& into) {
  into.assign(n, '\0');
  f.clear();
  f.seekg(static_cast<std::streamoff>(off));
  return f.read(into.data(), static_cast<std::streamsize>(n)) && f.gcount() == static_cast<std::streamsize>(n);
}

std::string demangled(const std::string& name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (!d) return name;
  std::string out = status == 0 ? d : name;
  std::free(d);
  return out;
}

std::vector<function> readFunctions(const std::filesystem::path& image) {
  std::vector<function> out;
  std::ifstream f(image, std::ios::binary);
  std::vector<char> b;
  if (!f || !readAt(f, 0, 0x40, b) || b[0] != 'M' || b[1] != 'Z') return out;
  uint32_t pe = at<uint32_t>(b, 0x3c);
  if (!readAt(f, pe, 24, b) || std::memcmp(b.data(), "PE\0\0", 4) != 0) return out;
  uint16_t sections = at<uint16_t>(b, 6), optional = at<uint16_t>(b, 20);
  uint32_t table = at<uint32_t>(b, 12), count = at<uint32_t>(b, 16);
  if (table == 0 || count == 0 || count > kMaxSymbols) return out;
  std::vector<char> sec, syms, lenBuf, strs;
  if (!readAt(f, uint64_t(pe) + 24 + optional, size_t(sections) * 40, sec)) return out;
  if (!readAt(f, table, size_t(count) * 18, syms)) return out;
  uint64_t strAt = uint64_t(table) + uint64_t(count) * 18;
  if (readAt(f, strAt, 4, lenBuf)) {
    uint32_t len = at<uint32_t>(lenBuf, 0);
    if (len > 4 && len <= kMaxStrings && !readAt(f, strAt, len, strs)) strs.clear();
  }
  for (uint32_t i = 0; i < count; i++) {
    size_t s = size_t(i) * 18;
    int16_t section = at<int16_t>(syms, s + 12);
    uint16_t type = at<uint16_t>(syms, s + 14);
    uint8_t cls = at<uint8_t>(syms, s + 16), aux = at<uint8_t>(syms, s + 17);
    // A function (derived type 2), external or static, in a section of the image.
    if (section > 0 && section <= sections && (type >> 4) == 2 && (cls == 2 || cls == 3)) {
      std::string name;
      if (at<uint32_t>(syms, s) == 0) {
        uint32_t off = at<uint32_t>(syms, s + 4);
        if (off < strs.size()) name = std::string(strs.data() + off, strnlen(strs.data() + off, strs.size() - off));
      } else {
        name = std::string(syms.data() + s, strnlen(syms.data() + s, 8));
      }
      uint32_t base = at<uint32_t>(sec, size_t(section - 1) * 40 + 12);
      if (!name.empty()) out.push_back({base + at<uint32_t>(syms, s + 8), std::move(name)});
    }
    i += aux;
  }
  std::sort(out.begin(), out.end(), [](const function& a, const function& b) { return a.rva < b.rva; });
  return out;
}

}  // namespace

bool ownSymbol(const std::filesystem::path& image, uint64_t rva, std::string& name, uint64_t& disp) {
  static std::map<std::filesystem::path, std::vector<function>> read;
  auto it = read.find(image);
  if (it == read.end()) it = read.emplace(image, readFunctions(image)).first;
  const std::vector<function>& fs = it->second;
  auto next = std::upper_bound(fs.begin(), fs.end(), rva, [](uint64_t r, const function& f) { return r < f.rva; });
  if (next == fs.begin()) return false;
  --next;
  name = demangled(next->name);
  disp = rva - next->rva;
  return true;
}
