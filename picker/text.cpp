/*
 * Measures text in terminal columns, by a binary search for each code point in a sorted table of
 * wide ranges, and writes decimal numbers into a caller's buffer, with no terminating null.
 */
#include "text.h"

#include <algorithm>
#include <cstdint>

#include "text/emoji.h"
#include "text/utf8.h"

namespace {

// A range as one word: its first code point, then how many follow it, in 11 bits.
constexpr std::uint32_t wide(std::uint32_t first, std::uint32_t last) {
  // The length must stay below 2048, or it would spill into the first code point's bits; a longer
  // range takes several words.
  return first << 11 | (last - first);
}

// Must ascend without overlaps, for the binary search and the shortcut on the first entry in
// columns.
constexpr std::uint32_t wideRanges[] = {
#include "width.inc"
};

} // namespace

std::size_t columns(char32_t c) {
  if (c < wideRanges[0] >> 11)
    return 1;
  if (c == zeroWidthJoiner || c == 0x20e3 || (c >= 0xfe00 && c <= 0xfe0f) ||
      (c >= 0xe0020 && c <= 0xe007f))
    return 0;
  // The low bits all set put the key at or past a range starting at c itself, so the word before
  // the result is the only range that can hold c. With a range 0x1100 to 0x115f, 0x115f is 0x5f in
  // and gives 2, 0x1160 is 0x60 in and gives 1.
  const std::uint32_t *after = std::upper_bound(std::begin(wideRanges), std::end(wideRanges),
                                                static_cast<std::uint32_t>(c) << 11 | 0x7ff);
  return after != wideRanges && c - (after[-1] >> 11) <= (after[-1] & 0x7ff) ? 2 : 1;
}

std::size_t columns(std::string_view text) {
  std::size_t total = 0;
  for (std::size_t size; !text.empty(); text.remove_prefix(size))
    total += columns(utf8::decodeLax(text, size));
  return total;
}

char *putDecimal(char *at, std::size_t n) {
  // Room for the largest 64-bit value, 20 digits; they come lowest first and are copied out
  // backwards.
  char digits[20];
  std::size_t count = 0;
  do
    digits[count++] = static_cast<char>('0' + n % 10);
  while ((n /= 10) > 0);
  while (count > 0)
    *at++ = digits[--count];
  return at;
}
