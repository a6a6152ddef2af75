#pragma once

#include <string_view>

// How the catalogue and the search cut a text into words: at ASCII white space and ASCII
// punctuation, with ASCII letters lowercased. Every other byte stays in its word, so "e-mail" gives
// "e" and "mail", and "flag: Côte d’Ivoire" gives "flag", "côte" and "d’ivoire".

namespace words {

constexpr bool separates(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '!' && c <= '/') || (c >= ':' && c <= '@') ||
         (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Calls visit(word) for each word of `text`, in order, as a view of `text`: not yet lowercased.
template <class Visit> constexpr void forEach(std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && separates(text[at]))
      ++at;
    std::size_t end = at;
    while (end < text.size() && !separates(text[end]))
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
