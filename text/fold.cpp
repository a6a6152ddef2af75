#include "fold.h"

#include <array>
#include <cstdint>

#include "utf8.h"

namespace {

struct Row {
  char32_t first, last;
  unsigned step;
  std::int32_t delta;
  const char *text;
};
constexpr Row rows[] = {
#include "fold.inc"
};
constexpr std::size_t rowCount = std::size(rows);

// The rows packed, so that nothing needs relocating: the first code points' low 16 bits apart, for
// the binary search, then per row a text flag, a step-of-two flag, the first code point's plane
// (0 or 1), the span (nine bits) and the delta or where the text starts in the pool (twenty
// bits), where each text is its size and its bytes.
constexpr std::size_t poolSize = [] {
  std::size_t size = 0;
  for (const Row &row : rows)
    if (row.text)
      size += 1 + std::string_view(row.text).size();
  return size;
}();
template <std::size_t PoolSize> struct Packed {
  std::array<std::uint16_t, rowCount> first{};
  std::array<std::uint32_t, rowCount> info{};
  std::array<char, PoolSize> pool{};
  std::size_t used = 0;
  bool fits = true;
};
// A text that the pool holds already, its size before it, is kept once.
template <std::size_t PoolSize> constexpr Packed<PoolSize> pack() {
  Packed<PoolSize> out;
  for (std::size_t r = 0; r < rowCount; ++r) {
    const Row &row = rows[r];
    const std::uint32_t span = row.last - row.first;
    std::int32_t value = row.delta;
    if (row.text) {
      const std::string_view text(row.text);
      std::size_t at = 0;
      while (at < out.used && !(static_cast<std::size_t>(out.pool[at]) == text.size() &&
                                at + text.size() < out.used &&
                                std::string_view(out.pool.data() + at + 1, text.size()) == text))
        ++at;
      value = static_cast<std::int32_t>(at);
      if (at == out.used) {
        out.pool[out.used++] = static_cast<char>(text.size());
        for (char c : text)
          out.pool[out.used++] = c;
      }
      out.fits = out.fits && text.size() <= 8;
    }
    out.fits = out.fits && span < 512 && (row.step == 1 || row.step == 2) && value >= -(1 << 19) &&
               value < (1 << 19) && (r == 0 || rows[r - 1].last < row.first) && row.last < 0x20000;
    out.first[r] = static_cast<std::uint16_t>(row.first);
    out.info[r] = (row.text ? 1u << 31 : 0) | (row.step == 2 ? 1u << 30 : 0) |
                  (row.first >> 16) << 29 | span << 20 |
                  (static_cast<std::uint32_t>(value) & 0xFFFFF);
  }
  return out;
}
constexpr auto packed = pack<pack<poolSize>().used>();
static_assert(packed.fits, "fold.inc's rows must be ascending and fit their packing");

} // namespace

std::size_t foldCodePoint(char32_t c, char *out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return 1;
  }
  // The last row that starts at or before c.
  const auto firstOf = [](std::size_t r) {
    return static_cast<char32_t>(packed.first[r] | (packed.info[r] >> 29 & 1) << 16);
  };
  std::size_t low = 0, high = rowCount;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (firstOf(mid) <= c)
      low = mid + 1;
    else
      high = mid;
  }
  if (low > 0) {
    const char32_t first = firstOf(low - 1);
    const std::uint32_t info = packed.info[low - 1];
    const char32_t step = info >> 30 & 1 ? 2 : 1;
    if (c - first <= (info >> 20 & 0x1FF) && (c - first) % step == 0) {
      const std::int32_t value = static_cast<std::int32_t>(info << 12) >> 12;
      if (!(info >> 31))
        return utf8::encode(static_cast<char32_t>(static_cast<std::int32_t>(c) + value), out);
      const std::size_t size = static_cast<unsigned char>(packed.pool[value]);
      for (std::size_t k = 0; k < size; ++k)
        out[k] = packed.pool[value + 1 + k];
      return size;
    }
  }
  return utf8::encode(c, out);
}

std::size_t foldText(std::string_view text, char *out) {
  std::size_t size = 0;
  bool afterCyrillic = false;
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const int found = utf8::sequenceAt(p + i, p + text.size());
    if (found <= 0) {
      out[size++] = text[i++];
      afterCyrillic = false;
      continue;
    }
    const auto length = static_cast<std::size_t>(found);
    const char32_t c = utf8::decode(p + i, found);
    const bool mark = c >= 0x300 && c < 0x370;
    if (mark && afterCyrillic) {
      for (std::size_t k = 0; k < length; ++k)
        out[size++] = text[i + k];
    } else {
      size += foldCodePoint(c, out + size);
      if (!mark)
        afterCyrillic = c >= 0x400 && c < 0x530;
    }
    i += length;
  }
  return size;
}
