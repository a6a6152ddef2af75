#pragma once

#include <cstddef>
#include <string_view>

// Byte-wise copies and comparisons for the search's short words, inline: the library's go through
// memcpy and memcmp for a few bytes.

// Copies `from` to `to`, and gives its size.
inline std::size_t copy(std::string_view from, char *to) {
  for (std::size_t i = 0; i < from.size(); ++i)
    to[i] = from[i];
  return from.size();
}

// Whether the `size` bytes at `text` begin with `start`.
[[gnu::always_inline]] inline bool beginsWith(const char *text, std::size_t size,
                                              std::string_view start) {
  if (size < start.size())
    return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (text[i] != start[i])
      return false;
  return true;
}

// Whether the `size` bytes at `text` come after `word` in byte order.
[[gnu::always_inline]] inline bool above(const char *text, std::size_t size,
                                         std::string_view word) {
  for (std::size_t i = 0; i < size && i < word.size(); ++i)
    if (text[i] != word[i])
      return static_cast<unsigned char>(text[i]) > static_cast<unsigned char>(word[i]);
  return size > word.size();
}
