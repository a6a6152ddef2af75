#pragma once

#include <cstddef>
#include <cstdint>

// Variable-length numbers, as the search's index and the language data files store them: seven
// bits a byte, lowest first, the high bit set on every byte but the last. Numbers below 128 take
// one byte.

namespace varint {

// No number of up to 32 bits takes more bytes than this.
inline constexpr std::size_t maxSize = 5;

// Writes `number` to out, which has room for maxSize bytes (10 for a number past 32 bits), and
// gives how many bytes it took.
constexpr std::size_t write(std::uint64_t number, unsigned char *out) {
  std::size_t size = 0;
  for (; number >= 0x80; number >>= 7)
    out[size++] = static_cast<unsigned char>(number | 0x80);
  out[size++] = static_cast<unsigned char>(number);
  return size;
}

// The number at bytes[at], which moves past it: for bytes that are known to hold whole numbers
// (tables laid out at compile time).
[[gnu::always_inline]] inline std::size_t read(const unsigned char *bytes, std::size_t &at) {
  std::size_t number = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char byte = bytes[at++];
    number |= std::size_t{byte & 0x7Fu} << shift;
    if (byte < 0x80)
      return number;
  }
}

// Moves `at` past the number at bytes[at], as read() does.
[[gnu::always_inline]] inline void skip(const unsigned char *bytes, std::size_t &at) {
  while (bytes[at] >= 0x80)
    ++at;
  ++at;
}

// The number at bytes[at], before `end`, for bytes from outside: false where it runs up to end, or
// takes more than maxSize bytes; `at` moves past what it read.
[[gnu::always_inline]] inline bool readChecked(const unsigned char *bytes, std::size_t &at,
                                               std::size_t end, std::uint32_t &number) {
  number = 0;
  for (unsigned shift = 0; shift < 7 * maxSize; shift += 7) {
    if (at >= end)
      return false;
    const unsigned char byte = bytes[at++];
    number |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if (byte < 0x80)
      return true;
  }
  return false;
}

} // namespace varint
