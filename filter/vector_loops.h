#pragma once

// The loops behind vector.h, over a path's operations: `Ops` gives the vector type V and its
// width, load and store, and Marks, a bit mask of the flagged bytes of a vector that `first` and
// `next` walk. Each path instantiates them in a file compiled for its instructions.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vectorLoops {

template <class Ops> std::size_t colonOffsets(const char *p, std::size_t size, std::uint16_t *at) {
  constexpr std::size_t n = 64 / Ops::width;
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; i += 64) {
    typename Ops::Marks marks[n], any = 0;
    for (std::size_t k = 0; k < n; ++k)
      any |= marks[k] = Ops::equal(Ops::load(p + i + k * Ops::width), ':');
    // Most of a text has no colon in 64 bytes.
    if (any == 0)
      continue;
    // Where a mark is a bit a byte, the 64 bytes' marks make one word, walked in one loop.
    if constexpr (requires { Ops::bitEach; }) {
      std::uint64_t m = 0;
      for (std::size_t k = 0; k < n; ++k)
        m |= std::uint64_t{marks[k]} << k * Ops::width;
#pragma GCC unroll 2
      for (int j = 0; j < 2; ++j) {
        at[count] = static_cast<std::uint16_t>(i + static_cast<std::size_t>(std::countr_zero(m)));
        count += m != 0;
        m &= m - 1;
      }
      for (; m != 0; m &= m - 1)
        at[count++] = static_cast<std::uint16_t>(i + static_cast<std::size_t>(std::countr_zero(m)));
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const auto base = static_cast<std::uint16_t>(i + k * Ops::width);
      typename Ops::Marks m = marks[k];
      // No branch on where the colons are, unless a vector holds more than two.
#pragma GCC unroll 2
      for (int j = 0; j < 2; ++j) {
        at[count] = static_cast<std::uint16_t>(base + Ops::first(m));
        count += m != 0;
        m = Ops::next(m);
      }
      for (; m != 0; m = Ops::next(m))
        at[count++] = static_cast<std::uint16_t>(base + Ops::first(m));
    }
  }
  return count;
}

template <class Ops> void copyBlocks(char *to, const char *p, std::size_t size) {
  for (std::size_t i = 0; i < size; i += 64)
    for (std::size_t k = 0; k < 64; k += Ops::width)
      Ops::store(to + i + k, Ops::load(p + i + k));
}

template <class Ops> std::size_t copyPlain(const char *p, std::size_t size, char *to) {
  std::size_t i = 0;
  for (; i < size; i += Ops::width) {
    const typename Ops::V v = Ops::load(p + i);
    Ops::store(to + i, v);
    // ASCII first: it is most of most texts, and one test.
    if (Ops::notAscii(v) != 0)
      if (const typename Ops::Marks marks = Ops::emojiLeads(v))
        return i + Ops::first(marks);
  }
  return i;
}

} // namespace vectorLoops
