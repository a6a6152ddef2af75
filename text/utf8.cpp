#include "utf8.h"

#include <cstring>

namespace {

// Whether the well-formed character that starts `character` is a C0 control, DEL or a C1 control.
bool control(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  return lead < 0x20 || lead == 0x7F ||
         (lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0);
}

} // namespace

std::size_t characterSize(std::string_view text) {
  if (text.empty())
    return 0;
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  if (s[0] < 0x80)
    return 1;
  // The lead byte gives the size and the range of the second byte, which rules out overlong
  // forms, surrogates and code points past U+10FFFF; any later byte is 80..BF.
  std::size_t size;
  unsigned char low = 0x80, high = 0xBF;
  if (s[0] >= 0xC2 && s[0] <= 0xDF)
    size = 2;
  else if (s[0] >= 0xE0 && s[0] <= 0xEF)
    size = 3, low = s[0] == 0xE0 ? 0xA0 : 0x80, high = s[0] == 0xED ? 0x9F : 0xBF;
  else if (s[0] >= 0xF0 && s[0] <= 0xF4)
    size = 4, low = s[0] == 0xF0 ? 0x90 : 0x80, high = s[0] == 0xF4 ? 0x8F : 0xBF;
  else
    return 0;
  if (text.size() < size || s[1] < low || s[1] > high)
    return 0;
  for (std::size_t i = 2; i < size; ++i)
    if (s[i] < 0x80 || s[i] > 0xBF)
      return 0;
  return size;
}

bool printable(std::string_view text) {
  while (!text.empty()) {
    // Most names are mostly printable ASCII.
    if (text[0] >= 0x20 && text[0] < 0x7F) {
      text.remove_prefix(1);
      continue;
    }
    const std::size_t size = characterSize(text);
    if (size == 0 || control(text))
      return false;
    text.remove_prefix(size);
  }
  return true;
}

std::string_view shown(std::string_view value, char (&out)[shownRoom]) {
  std::size_t at = 0;
  while (!value.empty()) {
    const std::size_t size = characterSize(value);
    const bool safe = size > 0 && !control(value);
    if (at + (safe ? size : 1) > shownRoom)
      break;
    if (safe)
      std::memcpy(out + at, value.data(), size), at += size;
    else
      out[at++] = '?';
    value.remove_prefix(size > 0 ? size : 1);
  }
  return {out, at};
}
