#pragma once

// The loops behind vector.h, over a path's operations: `Ops` gives the vector type V and its
// width, load and store, and Marks, a bit mask of the flagged bytes of a vector that `first` and
// `next` walk. Each path instantiates them in a file compiled for its instructions.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vectorLoops {

// The 64 bytes at p as a word, bit i for byte i: the bytes whose vectors' marks `flag` sets.
template <class Ops, class Flag> std::uint64_t bitsOf(const char *p, Flag flag) {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < 64; k += Ops::width)
    bits |= std::uint64_t{Ops::bits(flag(Ops::load(p + k)))} << k;
  return bits;
}

template <class Ops>
std::size_t keyOpenings(const char *p, std::size_t size, std::uint16_t *at, std::uint64_t *colons) {
  const auto colon = [](typename Ops::V v) { return Ops::equal(v, ':'); };
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; i += 64) {
    std::uint64_t m = colons[i / 64] = bitsOf<Ops>(p + i, colon);
    // Most of a text has no colon in 64 bytes.
    if (m == 0)
      continue;
    // Where a mark is a bit a byte, the bytes above the space are found as the colons are, and
    // the first four offsets are written whatever their count (`at` has room past the last), so
    // that only 64 bytes with more than four openings take a loop whose length depends on them.
    // Elsewhere (plain code, NEON) a loop over the colons, which stays small.
    if constexpr (requires { Ops::bitEach; }) {
      m &= bitsOf<Ops>(p + i + 1, [](typename Ops::V v) { return Ops::aboveSpace(v); });
      const auto found = static_cast<std::size_t>(std::popcount(m));
#pragma GCC unroll 4
      for (std::size_t j = 0; j < 4; ++j) {
        at[count + j] =
            static_cast<std::uint16_t>(i + static_cast<std::size_t>(std::countr_zero(m)));
        m &= m - 1;
        // Hides that m may now be zero, which the compiler would test for at every step.
        __asm__("" : "+r"(m));
      }
      for (std::size_t j = count + 4; m != 0; m &= m - 1)
        at[j++] = static_cast<std::uint16_t>(i + static_cast<std::size_t>(std::countr_zero(m)));
      count += found;
    } else {
      for (; m != 0; m &= m - 1) {
        const std::size_t offset = i + static_cast<std::size_t>(std::countr_zero(m));
        at[count] = static_cast<std::uint16_t>(offset);
        count += static_cast<signed char>(p[offset + 1]) > ' ';
      }
    }
  }
  colons[size / 64] = bitsOf<Ops>(p + size, colon);
  return count;
}

template <class Ops> std::size_t copyColonFree(const char *p, std::size_t size, char *to) {
  constexpr std::size_t n = 64 / Ops::width;
  std::size_t i = 0;
  for (; i < size; i += 64) {
    typename Ops::V v[n];
    typename Ops::Marks any = 0;
    for (std::size_t k = 0; k < n; ++k)
      any |= Ops::equal(v[k] = Ops::load(p + i + k * Ops::width), ':');
    if (any != 0)
      break;
    for (std::size_t k = 0; k < n; ++k)
      Ops::store(to + i + k * Ops::width, v[k]);
  }
  return i;
}

template <class Ops> void copyBlocks(char *to, const char *p, std::size_t size) {
  for (std::size_t i = 0; i < size; i += 64)
    for (std::size_t k = 0; k < 64; k += Ops::width)
      Ops::store(to + i + k, Ops::load(p + i + k));
}

template <class Ops> std::size_t copyPlain(const char *p, std::size_t size, char *to) {
  std::size_t i = 0;
  // Four vectors of ASCII at a time, with one test: it is most of most texts. Only the widest
  // vectors take that step, which pays most there, so that the executable stays within its size.
  for (; Ops::width >= 32 && i + 4 * Ops::width <= size; i += 4 * Ops::width) {
    const typename Ops::V a = Ops::load(p + i), b = Ops::load(p + i + Ops::width),
                          c = Ops::load(p + i + 2 * Ops::width),
                          d = Ops::load(p + i + 3 * Ops::width);
    Ops::store(to + i, a);
    Ops::store(to + i + Ops::width, b);
    Ops::store(to + i + 2 * Ops::width, c);
    Ops::store(to + i + 3 * Ops::width, d);
    if (Ops::notAscii(a | b | c | d) != 0)
      break;
  }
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
