#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The strict UTF-8 that demojize reads and writes, in one place: well-formed sequences only, so
// no overlong form, no surrogate and nothing above U+10FFFF.

namespace utf8 {

// The sequence at [p, end): its size when it is complete, 0 when the byte at p begins none
// (overlong, surrogate, above U+10FFFF, or cut short by a byte that cannot continue it), -1 when
// [p, end) begins one and ends too early to tell.
inline int sequenceAt(const unsigned char *p, const unsigned char *end) {
  const unsigned char lead = p[0];
  if (lead < 0x80)
    return 1;
  int size = 0;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;
  }
  for (int i = 1; i < size; ++i, low = 0x80, high = 0xBF) {
    if (p + i == end)
      return -1;
    if (p[i] < low || p[i] > high)
      return 0;
  }
  return size;
}

// The code point of the sequence of `size` bytes at p, as sequenceAt found it.
constexpr char32_t decode(const unsigned char *p, int size) {
  if (size == 1)
    return p[0];
  char32_t c = p[0] & (0x7F >> size);
  for (int i = 1; i < size; ++i)
    c = c << 6 | (p[i] & 0x3F);
  return c;
}

// Writes c, a code point, to out; returns its size, 1 to 4.
constexpr std::size_t encode(char32_t c, char *out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const std::size_t size = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  for (std::size_t i = size - 1; i > 0; --i, c >>= 6)
    out[i] = static_cast<char>(0x80 | (c & 0x3F));
  out[0] = static_cast<char>((0xF00 >> size) | c);
  return size;
}

// The sequence of 2 to 4 bytes at p, as sequenceAt gives it, and its code point, decided from one
// word: p must be readable for 4 bytes. Emoji are mostly four bytes, so that form is tried first.
struct Point {
  char32_t c;
  std::size_t size; // 0: the byte at p begins no such sequence
};
// Out of line: inlined at each of its calls, it would take more room than the executable has.
[[gnu::noinline]] inline Point pointAt(const unsigned char *p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  if ((w & 0xC0C0C0F8u) == 0x808080F0u) {
    const char32_t c =
        (w & 0x07) << 18 | (w >> 8 & 0x3F) << 12 | (w >> 16 & 0x3F) << 6 | (w >> 24 & 0x3F);
    return {c, c >= 0x10000 && c <= 0x10FFFF ? 4u : 0u};
  }
  if ((w & 0xC0C0F0u) == 0x8080E0u) {
    const char32_t c = (w & 0x0F) << 12 | (w >> 8 & 0x3F) << 6 | (w >> 16 & 0x3F);
    return {c, c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? 3u : 0u};
  }
  if ((w & 0xC0E0u) == 0x80C0u) {
    const char32_t c = (w & 0x1F) << 6 | (w >> 8 & 0x3F);
    return {c, c >= 0x80 ? 2u : 0u};
  }
  return {0, 0};
}

} // namespace utf8
