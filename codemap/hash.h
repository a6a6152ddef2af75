#pragma once

// The hash of the map's two indexes, shared by the layout at compile time and the inline lookup.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/emoji.h"

namespace hashing {

// A hash reads words as little-endian numbers, and must give at run time what it gave when the
// indexes were laid out.
static_assert(std::endian::native == std::endian::little);

// A multiply for each of three 8-byte blocks of the text: bytes 0 to 7 and 8 to 15, zero past its
// end, and its last 8 bytes if it is longer than 16. With the size these tell apart every key and
// every value, which the layout proves. The multiplies do not wait for each other, so a lookup
// in a hot loop waits little for its hash.
struct Blocks {
  std::uint64_t first, second, last;
};

constexpr std::uint32_t hashOf(std::size_t size, const Blocks &blocks) {
  const std::uint64_t h = (blocks.first + size) * 0x9E3779B97F4A7C15u ^
                          blocks.second * 0xC2B2AE3D27D4EB4Fu ^ blocks.last * 0x165667B19E3779F9u;
  return static_cast<std::uint32_t>(h ^ h >> 32);
}

// The hash of a text, read byte by byte: for laying out the indexes.
constexpr std::uint32_t hash(std::string_view text) {
  const auto block = [&](std::size_t from, std::size_t to) {
    std::uint64_t word = 0;
    for (std::size_t i = from; i < to && i < text.size(); ++i)
      word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i - from));
    return word;
  };
  const std::size_t size = text.size();
  return hashOf(size, {block(0, 8), block(8, 16), size > 16 ? block(size - 8, size) : 0});
}

inline std::uint64_t wordAt(const char *p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The low n bytes of a word, n from 0 to 8.
constexpr std::uint64_t lowBytes(std::size_t n) {
  return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * n) - 1;
}

// The masks of a text's first two blocks, by its size (up to 40): a table, so that finding them
// takes no branch on the size. Entry k is lowBytes(k - 8), none below 8 and all from 16: the
// second block's mask at `size`, the first block's at size + 8. It lies beside the tables a lookup
// reads (codemap.cpp).
extern const std::array<std::uint64_t, 49> blockMasks;

// The blocks of `size` bytes at p, read as whole words and masked, without a branch on the size:
// p must be readable for max(size, 16) bytes, size at most 40.
inline Blocks blocksAt(const char *p, std::size_t size) {
  const std::uint64_t long_ = -std::uint64_t{size > 16};
  return {wordAt(p) & blockMasks[size + 8], wordAt(p + 8) & blockMasks[size],
          wordAt(p + (size > 16 ? size : 16) - 8) & long_};
}

// Whether the `size` bytes at a and at b are the same, both readable for max(size, 16) bytes.
inline bool samePadded(const char *a, const char *b, std::size_t size) {
  const Blocks x = blocksAt(a, size), y = blocksAt(b, size);
  if (((x.first ^ y.first) | (x.second ^ y.second) | (x.last ^ y.last)) != 0)
    return false;
  return size <= 24 || std::memcmp(a + 16, b + 16, size - 24) == 0;
}

// Whether `value`, with every U+FE0F left out, is `emoji`: how the reverse lookup compares.
constexpr bool sameWithoutSelectors(std::string_view value, std::string_view emoji) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < value.size();)
    if (isSelectorAt(value, i))
      i += 3;
    else if (at < emoji.size() && value[i] == emoji[at])
      ++i, ++at;
    else
      return false;
  return at == emoji.size();
}

// The perfect hash indexes have 2048 slots, and buckets as few as lay them out: 512 for the keys,
// 256 for the values. The low bits of a hash pick its bucket; the bucket's choice picks a
// multiplier, and the top 11 bits of the hash times it are the slot.
inline constexpr std::size_t slotCount = 2048, keyBuckets = 512, emojiBuckets = 256;

constexpr std::size_t slotOf(std::uint32_t h, std::uint8_t choice) {
  return static_cast<std::uint32_t>(h * ((choice + 1u) * 0x9E3779B9u | 1u)) >> 21;
}

} // namespace hashing
