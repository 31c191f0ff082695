// The binary VDF reader and writer. The reader walks the bytes once with an explicit depth
// bound and checks every length against what is left, so a cut or hostile file is an error
// and never a read past its end.
#include "launch/vdf.h"

#include <cstring>
#include <utility>

#include "base/text.h"

namespace {

// Zero means "no fixed size", which covers map and string as well as unknown bytes; entries()
// therefore rules those two out before it takes zero as unknown.
size_t fixedSize(uint8_t t) {
  switch (static_cast<vdfType>(t)) {
    case vdfType::int32:
    case vdfType::float32:
    case vdfType::pointer:
    case vdfType::color:
      return 4;
    case vdfType::uint64:
    case vdfType::int64:
      return 8;
    default:
      return 0;
  }
}

// A cursor over borrowed bytes: `at` never passes b.size(), and the bytes must outlive the reader.
struct reader {
  std::string_view b;
  size_t at = 0;

  Error bad(const char* what) const { return Error(format("not a binary VDF file: %s at byte %zu", what, at)); }

  // Takes the bytes up to the next NUL and steps past it. On failure `at` stays put, so the error
  // names where the text began.
  Result<std::string> cstring(const char* what) {
    size_t nul = b.find('\0', at);
    if (nul == std::string_view::npos) return std::unexpected(bad(what));
    std::string s(b.substr(at, nul - at));
    at = nul + 1;
    return s;
  }

  // Entries up to and including the end byte of the map they belong to.
  Status entries(std::vector<vdfEntry>& out, int depth) {
    // The top level is depth 0, so 64 maps inside one another are read and a 65th is refused. This
    // bounds the recursion, and with it that of put() on a decoded tree.
    if (depth > kVdfDepth) return std::unexpected(bad("maps nested too deep"));
    for (;;) {
      if (at >= b.size()) return std::unexpected(bad("a map without its end"));
      uint8_t t = static_cast<uint8_t>(b[at++]);
      if (t == vdfEnd) return {};
      if (t != uint8_t(vdfType::map) && t != uint8_t(vdfType::string) && !fixedSize(t)) {
        // Back onto the type byte, so that the error names its offset and not the next one.
        at--;
        return std::unexpected(bad(format("an unknown type 0x%02x", t).c_str()));
      }
      vdfEntry e;
      auto key = cstring("a key without its end");
      if (!key) return std::unexpected(key.error());
      e.key = std::move(*key);
      e.type = static_cast<vdfType>(t);
      if (t == uint8_t(vdfType::map)) {
        if (auto r = entries(e.children, depth + 1); !r) return r;
      } else if (t == uint8_t(vdfType::string)) {
        auto v = cstring("a string without its end");
        if (!v) return std::unexpected(v.error());
        e.text = std::move(*v);
      } else {
        size_t n = fixedSize(t);
        // Compared by subtraction: `at` is at most b.size(), so this cannot wrap.
        if (b.size() - at < n) return std::unexpected(bad("a value cut short"));
        if (e.type == vdfType::int32) {
          // Unsigned bytes, since a plain char from 0x80 up could sign-extend into the higher
          // bits. The lowest byte comes first: 01 02 00 00 reads as 513.
          const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
          e.number = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        } else {
          e.text = std::string(b.substr(at, n));
        }
        at += n;
      }
      out.push_back(std::move(e));
    }
  }
};

// Mirrors reader::entries: each call ends with the end byte, which closes a child map or, in the
// outermost call, the file. Keys and strings must hold no NUL, or they would read back cut short.
void put(std::string& out, const std::vector<vdfEntry>& entries) {
  for (const vdfEntry& e : entries) {
    out += char(e.type);
    out += e.key;
    out += '\0';
    switch (e.type) {
      case vdfType::map:
        put(out, e.children);
        break;
      case vdfType::string:
        out += e.text;
        out += '\0';
        break;
      case vdfType::int32:
        for (int i = 0; i < 4; i++) out += char(e.number >> (8 * i) & 0xff);
        break;
      // Raw bytes go out as they came in; `text` must have exactly the length fixedSize() gives
      // for the type.
      default:
        out += e.text;
    }
  }
  out += char(vdfEnd);
}

// Folds A to Z by hand, so the locale plays no part and UTF-8 bytes compare exactly.
bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Result<std::vector<vdfEntry>> decodeVdf(std::string_view bytes) {
  if (bytes.size() > kVdfLimit) return fail(format("not read: larger than %zu bytes", kVdfLimit));
  std::vector<vdfEntry> top;
  // Answered before the reader runs, which would report a map without its end.
  if (bytes.empty()) return top;
  reader r{bytes};
  if (auto ok = r.entries(top, 0); !ok) return fail(ok.error());
  // The tree has no place for trailing bytes, so writing it back would lose them.
  if (r.at != bytes.size()) return fail(r.bad("bytes after the end"));
  return top;
}

// No entries still give one byte, the end byte, not an empty text.
std::string encodeVdf(const std::vector<vdfEntry>& top) {
  std::string out;
  put(out, top);
  return out;
}

// The pointer leads into `entries`: adding or removing entries there can leave it dangling.
const vdfEntry* vdfFind(const std::vector<vdfEntry>& entries, std::string_view key) {
  for (const vdfEntry& e : entries)
    if (sameKey(e.key, key)) return &e;
  return nullptr;
}

vdfEntry* vdfFind(std::vector<vdfEntry>& entries, std::string_view key) {
  // as_const selects the const overload; without it this would call itself forever.
  return const_cast<vdfEntry*>(vdfFind(std::as_const(entries), key));
}

vdfEntry vdfString(std::string key, std::string value) {
  vdfEntry e;
  e.type = vdfType::string;
  e.key = std::move(key);
  e.text = std::move(value);
  return e;
}

vdfEntry vdfInt(std::string key, uint32_t value) {
  vdfEntry e;
  e.type = vdfType::int32;
  e.key = std::move(key);
  e.number = value;
  return e;
}

vdfEntry vdfMap(std::string key, std::vector<vdfEntry> children) {
  vdfEntry e;
  e.type = vdfType::map;
  e.key = std::move(key);
  e.children = std::move(children);
  return e;
}
