#pragma once

#include <cstddef>
#include <string_view>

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

} // namespace words
