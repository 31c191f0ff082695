// Small archives written byte by byte for the unzip tests: any name (twice, with "..", with
// backslashes), any creating system and attributes, stored or deflated, and a wrong checksum
// or a flipped byte on demand, which no archive library would write for us.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "pipeline/fetch.h"

struct zent {
  std::string name, data;
  uint8_t opsys = 0;  // 0 MS-DOS, 3 Unix
  uint32_t attr = 0;
  bool badCrc = false;
  bool deflate = false;
  bool flipped = false;  // one byte of the data flipped after its checksum was taken
};

inline zent unixFile(std::string name, std::string data, uint32_t mode = 0100644) {
  return {std::move(name), std::move(data), 3, mode << 16};
}
inline zent dosFile(std::string name, std::string data, uint32_t attr = 0) {
  return {std::move(name), std::move(data), 0, attr};
}
inline zent dosDir(std::string name) { return {std::move(name), "", 0, 0x10}; }
inline zent unixLink(std::string name, std::string target) {
  return {std::move(name), std::move(target), 3, 0120777u << 16};
}

inline uint32_t crc32of(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Options that unpack on n threads.
inline fetchOptions onThreads(unsigned n) {
  fetchOptions o;
  o.threads = n;
  return o;
}

// Raw deflate (no zlib header), as ZIP keeps it.
inline std::string deflated(const std::string& s) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(s.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = uInt(s.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The entries in the given order, stored unless marked deflated.
inline void writeZip(const std::string& path, const std::vector<zent>& entries) {
  std::string out, cd;
  auto u16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  for (const zent& e : entries) {
    uint32_t crc = crc32of(e.data) ^ (e.badCrc ? 0x5A5A5A5Au : 0u);
    std::string data = e.data;
    if (e.flipped && !data.empty()) data[data.size() / 2] ^= 0x20;
    if (e.deflate) data = deflated(data);
    uint32_t method = e.deflate ? 8 : 0, size = uint32_t(e.data.size()), packed = uint32_t(data.size());
    uint32_t offset = uint32_t(out.size());
    u32(out, 0x04034b50), u16(out, 20), u16(out, 0x0800), u16(out, method), u16(out, 0), u16(out, 0x5821);
    u32(out, crc), u32(out, packed), u32(out, size);
    u16(out, uint32_t(e.name.size())), u16(out, 0);
    out += e.name + data;
    u32(cd, 0x02014b50), u16(cd, (uint32_t(e.opsys) << 8) | 20), u16(cd, 20), u16(cd, 0x0800), u16(cd, method);
    u16(cd, 0), u16(cd, 0x5821), u32(cd, crc), u32(cd, packed), u32(cd, size);
    u16(cd, uint32_t(e.name.size())), u16(cd, 0), u16(cd, 0), u16(cd, 0), u16(cd, 0), u32(cd, e.attr), u32(cd, offset);
    cd += e.name;
  }
  uint32_t cdAt = uint32_t(out.size());
  out += cd;
  u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, uint32_t(entries.size())),
      u16(out, uint32_t(entries.size()));
  u32(out, uint32_t(cd.size())), u32(out, cdAt), u16(out, 0);
  std::ofstream(path, std::ios::binary) << out;
}
