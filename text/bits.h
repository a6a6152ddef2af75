#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// A set of the numbers 0 to N - 1, a bit each: bit i % 64 of word i / 64. Every operation is
// constexpr and always inline, also in code built for size: the search's loops over the
// catalogue's emoji spend most of their steps in them.
template <std::size_t N> struct BitSet {
  static constexpr std::size_t size = N;
  std::array<std::uint64_t, (N + 63) / 64> words{};

  // The set of every number below N.
  [[gnu::always_inline]] static constexpr BitSet every() {
    BitSet set;
    for (std::size_t i = 0; i < N; ++i)
      set.add(i);
    return set;
  }

  [[gnu::always_inline]] constexpr void add(std::size_t i) {
    words[i / 64] |= std::uint64_t{1} << i % 64;
  }
  [[gnu::always_inline]] constexpr bool has(std::size_t i) const {
    return words[i / 64] >> i % 64 & 1;
  }
  [[gnu::always_inline]] constexpr bool empty() const {
    std::uint64_t any = 0;
    for (std::uint64_t w : words)
      any |= w;
    return any == 0;
  }
  // Keeps only the numbers that `other` has too.
  [[gnu::always_inline]] constexpr void intersect(const BitSet &other) {
    for (std::size_t w = 0; w < words.size(); ++w)
      words[w] &= other.words[w];
  }
  // Adds every number that `other` has.
  [[gnu::always_inline]] constexpr void unite(const BitSet &other) {
    for (std::size_t w = 0; w < words.size(); ++w)
      words[w] |= other.words[w];
  }
  // Calls visit(i) for each number of the set, ascending.
  template <class Visit> [[gnu::always_inline]] constexpr void forEach(Visit visit) const {
    for (std::size_t w = 0; w < words.size(); ++w)
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
        visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
  }

  friend constexpr bool operator==(const BitSet &, const BitSet &) = default;
};
