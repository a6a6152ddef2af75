#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Block-at-a-time searches for the filters' hot loops: sixteen bytes a step where SSE2 is there
// (every x86-64), eight bytes a step in plain integer code elsewhere. A block's marks flag the
// bytes a search is after; they are exact up to the first flagged byte, and later ones may be
// false, so callers use only the first.

namespace scan {

// The first flagged byte of a word is its lowest on a little-endian target, as every target of
// this tool is.
static_assert(std::endian::native == std::endian::little);

#if defined(__SSE2__)

inline constexpr std::ptrdiff_t width = 16;
using Block = __m128i;
using Marks = std::uint32_t; // a bit a byte

inline Block load(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store(char *p, Block block) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), block); }
// Exact: every flagged byte is one.
inline Marks equal(Block block, char c) {
  return static_cast<Marks>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}
inline Marks notAscii(Block block) { return static_cast<Marks>(_mm_movemask_epi8(block)); }
// Bytes below c, c ASCII, and bytes that are not ASCII (negative as signed bytes).
inline Marks belowOrNotAscii(Block block, char c) {
  return static_cast<Marks>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(c), block)));
}
// Where the first flagged byte is; `width` when there is none.
inline std::size_t offset(Marks marks) {
  return static_cast<std::size_t>(std::countr_zero(marks | Marks{1} << width));
}

#else

inline constexpr std::ptrdiff_t width = 8;
using Block = std::uint64_t;
using Marks = std::uint64_t; // the high bit of each byte

inline constexpr std::uint64_t ones = 0x0101010101010101u;
inline constexpr std::uint64_t highs = 0x8080808080808080u;

inline Block load(const char *p) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  return block;
}
inline void store(char *p, Block block) { std::memcpy(p, &block, sizeof block); }
// Exact: every flagged byte is one.
inline Marks equal(Block block, char c) {
  const std::uint64_t x = block ^ (ones * static_cast<unsigned char>(c));
  return ~(((x & ~highs) + ~highs) | x) & highs;
}
inline Marks notAscii(Block block) { return block & highs; }
inline Marks belowOrNotAscii(Block block, char c) {
  return ((block - ones * static_cast<unsigned char>(c)) | block) & highs;
}
// Where the first flagged byte is; `width` when there is none.
inline std::size_t offset(Marks marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

#endif

// The first byte in [p, end) equal to c, or end.
inline const char *find(const char *p, const char *end, char c) {
  for (; end - p >= width; p += width)
    if (const Marks found = equal(load(p), c))
      return p + offset(found);
  while (p < end && *p != c)
    ++p;
  return p;
}

// The first byte in [p, end) that is not ASCII, or end.
inline const char *findNotAscii(const char *p, const char *end) {
  for (; end - p >= width; p += width)
    if (const Marks found = notAscii(load(p)))
      return p + offset(found);
  while (p < end && !(static_cast<unsigned char>(*p) & 0x80))
    ++p;
  return p;
}

} // namespace scan
