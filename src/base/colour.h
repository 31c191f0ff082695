// Colours are four 8-bit channels; every colour the program paints with is opaque.
#pragma once
#include <cstdint>

struct colour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const colour&) const = default;
};

// 0xRRGGBB to an opaque colour; higher bits are ignored.
constexpr colour rgb(uint32_t v) {
  return colour{static_cast<uint8_t>(v >> 16 & 0xff), static_cast<uint8_t>(v >> 8 & 0xff),
                static_cast<uint8_t>(v & 0xff), 255};
}

// The palette.
inline constexpr colour bg = rgb(0x10131a), panel = rgb(0x1a1f2b), edge = rgb(0x2a3142), ink = rgb(0xe8eaf0),
                        dim = rgb(0x9aa3b5), good = rgb(0x4cc38a), warn = rgb(0xe5b450), bad = rgb(0xff6b6b);
inline constexpr colour defaultAccent = rgb(0xd0342c);
