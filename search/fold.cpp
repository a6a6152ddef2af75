#include "fold.h"

#include <array>
#include <cstdint>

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
struct Packed {
  std::array<std::uint16_t, rowCount> first{};
  std::array<std::uint32_t, rowCount> info{};
  std::array<char, poolSize> pool{};
  bool fits = true;
};
constexpr Packed packed = [] {
  Packed out;
  std::size_t at = 0;
  for (std::size_t r = 0; r < rowCount; ++r) {
    const Row &row = rows[r];
    const std::uint32_t span = row.last - row.first;
    std::int32_t value = row.delta;
    if (row.text) {
      const std::string_view text(row.text);
      value = static_cast<std::int32_t>(at);
      out.pool[at++] = static_cast<char>(text.size());
      for (char c : text)
        out.pool[at++] = c;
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
}();
static_assert(packed.fits, "fold.inc's rows must be ascending and fit their packing");

std::size_t encode(char32_t c, char *out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | c >> 12);
    out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | c >> 18);
  out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The code point that starts at text[i] and its size in bytes, or a size of 0 where the bytes
// there are not well-formed UTF-8 (overlong forms and surrogates included).
char32_t decode(std::string_view text, std::size_t i, std::size_t &size) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned lead = byte(0);
  size = lead < 0x80                   ? 1
         : lead >= 0xC2 && lead < 0xE0 ? 2
         : lead >= 0xE0 && lead < 0xF0 ? 3
         : lead >= 0xF0 && lead < 0xF5 ? 4
                                       : 0;
  if (size == 0 || i + size > text.size()) {
    size = 0;
    return 0;
  }
  char32_t c = size == 1 ? lead : lead & (0x7F >> size);
  for (std::size_t k = 1; k < size; ++k) {
    if ((byte(k) & 0xC0) != 0x80) {
      size = 0;
      return 0;
    }
    c = c << 6 | (byte(k) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[size] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
    size = 0;
  return c;
}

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
        return encode(static_cast<char32_t>(static_cast<std::int32_t>(c) + value), out);
      const std::size_t size = static_cast<unsigned char>(packed.pool[value]);
      for (std::size_t k = 0; k < size; ++k)
        out[k] = packed.pool[value + 1 + k];
      return size;
    }
  }
  return encode(c, out);
}

std::size_t foldText(std::string_view text, char *out) {
  std::size_t size = 0;
  bool afterCyrillic = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    const char32_t c = decode(text, i, length);
    if (length == 0) {
      out[size++] = text[i++];
      afterCyrillic = false;
      continue;
    }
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
