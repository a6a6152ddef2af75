#pragma once

#include <cstddef>
#include <cstring>

#include "demojize_rule.h"
#include "text/utf8.h"

// The cutter: a cluster cut in place, for the bulk, where the bytes after it are at hand.

namespace demojize {

// Bytes that cutAt may read past its reach.
inline constexpr std::size_t cutOverread = 10;

struct Cut {
  std::size_t length = 0, size = 0, points = 0;
  char32_t first = 0; // the first code point other than U+FE0F
  bool secondIsSelector = false;
};

// A cluster cut in place, by the same rules as the state machine, when it ends within `reach`
// bytes: its length (0 when it does not, or when p begins no code point), and its code points other
// than U+FE0F, written to `emoji` as UTF-8 up to maxTonedPoints of them (`emoji` holds
// maxTonedPoints * 4 bytes). p must be readable for reach + cutOverread bytes: the last step may
// take a joiner and a code point that begin just inside the reach, and then reads the word after
// them.
[[gnu::always_inline]] inline Cut cutAt(const unsigned char *p, std::size_t reach, char *emoji) {
  using utf8::Point, utf8::pointAt;
  Cut cut;
  std::size_t raw = 0; // code points so far, counted up to two
  const auto take = [&](Point point, const unsigned char *at) {
    if (raw == 1)
      cut.secondIsSelector = point.c == emojiSelector;
    raw += raw < 2;
    if (point.c != emojiSelector && cut.points == 0)
      cut.first = point.c;
    if (point.c != emojiSelector && ++cut.points <= maxTonedPoints) {
      std::memcpy(emoji + cut.size, at, 4); // a fixed size; the bytes past the point do no harm
      cut.size += point.size;
    }
  };
  const auto pointOrAscii = [](const unsigned char *at) {
    return *at < 0x80 ? Point{*at, 1} : pointAt(at);
  };
  const Point first = pointOrAscii(p);
  if (first.size == 0)
    return cut;
  take(first, p);
  const unsigned char *q = p + first.size;
  // Most emoji are one code point before ASCII, which neither joins nor pairs with it.
  if (isControl(first.c) || *q < 0x80) {
    cut.length = first.size;
    return cut;
  }
  Point next = pointAt(q);
  if (isRegional(first.c) && isRegional(next.c)) {
    take(next, q);
    q += next.size;
    next = pointAt(q);
  }
  for (; q < p + reach; next = pointAt(q)) {
    if (next.size > 0 && joins(next.c)) {
      take(next, q);
      q += next.size;
      continue;
    }
    if (next.size > 0 && next.c == zeroWidthJoiner) {
      if (const Point after = pointOrAscii(q + 3); after.size > 0 && !isControl(after.c)) {
        take(next, q);
        take(after, q + 3);
        q += 3 + after.size;
        continue;
      }
    }
    cut.length = static_cast<std::size_t>(q - p);
    break;
  }
  return cut;
}

} // namespace demojize
