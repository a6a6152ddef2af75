#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "text/utf8.h"

// How the search cuts a text into words, and the language data files theirs: at ASCII white space
// and punctuation, at every Unicode space (U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000) and at the general punctuation of U+2010..U+2027 (dashes, quotation marks,
// ellipsis). Every other byte stays in its word, so "e-mail" gives "e" and "mail", and "flag: Côte
// d’Ivoire" gives "flag", "côte", "d" and "ivoire". search/generate cuts the catalogue's texts
// alike.

namespace words {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The size of the separator that starts at text[i], or 0.
constexpr std::size_t separatorAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  if (c < 0x80)
    return c <= ' ' || (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
                   (c >= '{' && c <= '~')
               ? 1
               : 0;
  const unsigned b1 = byte(1), b2 = byte(2);
  if (c == 0xC2)
    return b1 == 0xA0 ? 2 : 0;
  const bool space =
      (c == 0xE1 && b1 == 0x9A && b2 == 0x80) ||
      (c == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || (b2 >= 0x90 && b2 <= 0xA9) || b2 == 0xAF)) ||
      (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) || (c == 0xE3 && b1 == 0x80 && b2 == 0x80);
  return space ? 3 : 0;
}

// Calls visit(word) for each word of `text`, in order, as a view of `text`: not yet folded.
template <class Visit> constexpr void forEach(std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    for (std::size_t skip; at < text.size() && (skip = separatorAt(text, at)) != 0;)
      at += skip;
    std::size_t end = at;
    while (end < text.size() && separatorAt(text, end) == 0)
      ++end;
    if (end > at)
      visit(std::string_view(text.data() + at, end - at));
    at = end;
  }
}

// Compares `raw` lowercased with `word`, byte-wise as unsigned bytes: below, equal or above zero.
constexpr int compare(std::string_view raw, std::string_view word) {
  for (std::size_t i = 0; i < raw.size() && i < word.size(); ++i) {
    const auto a = static_cast<unsigned char>(lower(raw[i]));
    const auto b = static_cast<unsigned char>(word[i]);
    if (a != b)
      return a < b ? -1 : 1;
  }
  return raw.size() < word.size() ? -1 : raw.size() > word.size() ? 1 : 0;
}

// The `size` bytes of `text` from `at` (both within it), and those from `at` on: string_view's
// substr without its check, which could throw.
constexpr std::string_view part(std::string_view text, std::size_t at, std::size_t size) {
  return {text.data() + at, size};
}
constexpr std::string_view from(std::string_view text, std::size_t at) {
  return {text.data() + at, text.size() - at};
}

// The characters of a word: each byte that continues no UTF-8 sequence starts one.
inline std::size_t letters(std::string_view word) {
  std::size_t count = 0;
  for (char c : word)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Whether a and b are one edit apart, counted in characters (each byte that continues no UTF-8
// sequence starts one): a character inserted or dropped, changed, or two neighbours swapped.
// Words of more than maxEditLetters characters are never one edit apart.
inline constexpr std::size_t maxEditLetters = 64;
inline bool oneEdit(std::string_view a, std::string_view b) {
  // Most words are ASCII, where a byte is a letter: told apart at once, and without the cuts.
  if (a.size() > b.size())
    std::swap(a, b);
  if (b.size() - a.size() > utf8::maxSize)
    return false;
  std::uint64_t high = 0; // the bytes' high bits, eight at a time where words are 64 bits
  for (std::string_view t : {a, b}) {
    std::size_t i = 0;
    if constexpr (sizeof(std::uintptr_t) >= 8)
      for (std::uint64_t word; i + 8 <= t.size(); i += 8)
        std::memcpy(&word, t.data() + i, 8), high |= word;
    for (; i < t.size(); ++i)
      high |= static_cast<unsigned char>(t[i]);
  }
  if ((high & 0x8080808080808080u) == 0) {
    if (b.size() - a.size() > 1)
      return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i])
      ++i;
    if (a.size() == b.size())
      return i < a.size() && (from(a, i + 1) == from(b, i + 1) ||
                              (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
                               from(a, i + 2) == from(b, i + 2)));
    return from(a, i) == from(b, i + 1);
  }
  std::size_t at[2][maxEditLetters + 1], count[2] = {0, 0};
  const std::string_view text[2] = {a, b};
  for (int t = 0; t < 2; ++t) {
    for (std::size_t i = 0; i < text[t].size(); ++i)
      if ((static_cast<unsigned char>(text[t][i]) & 0xC0) != 0x80) {
        if (count[t] == maxEditLetters)
          return false;
        at[t][count[t]++] = i;
      }
    at[t][count[t]] = text[t].size();
  }
  const auto letter = [&](int t, std::size_t k) {
    return part(text[t], at[t][k], at[t][k + 1] - at[t][k]);
  };
  const auto rest = [&](int t, std::size_t k) { return from(text[t], at[t][k]); };
  int shorter = count[0] <= count[1] ? 0 : 1, longer = 1 - shorter;
  if (count[longer] - count[shorter] > 1)
    return false;
  std::size_t i = 0;
  while (i < count[shorter] && letter(0, i) == letter(1, i))
    ++i;
  if (count[0] == count[1])
    return i < count[0] && (rest(0, i + 1) == rest(1, i + 1) ||
                            (i + 1 < count[0] && letter(0, i) == letter(1, i + 1) &&
                             letter(0, i + 1) == letter(1, i) && rest(0, i + 2) == rest(1, i + 2)));
  return rest(shorter, i) == rest(longer, i + 1);
}

// Whether every character of a word is of a script with letter case, as its typos are read:
// Latin, Greek, Cyrillic and Armenian (below U+0590), Georgian, Cherokee, and Latin's and Greek's
// extended letters (U+1E00..U+1FFF). A byte of no well-formed character is of none.
inline bool cased(std::string_view word) {
  const auto *p = reinterpret_cast<const unsigned char *>(word.data()), *end = p + word.size();
  while (p < end) {
    const int size = utf8::sequenceAt(p, end);
    if (size <= 0)
      return false;
    const char32_t c = utf8::decode(p, size);
    if (!(c < 0x590 || (c >= 0x10A0 && c < 0x1100) || (c >= 0x13A0 && c < 0x1400) ||
          (c >= 0x1E00 && c < 0x2000)))
      return false;
    p += size;
  }
  return true;
}

} // namespace words
