/*
 * Walks text one character at a time on top of sequenceAt. The loops take a size from
 * characterSize before asking control, which reads the byte after C2 and so relies on a complete
 * sequence.
 */
#include "utf8.h"

namespace {

// Whether the well-formed character that starts `character` is a C0 control, DEL or a C1 control.
bool control(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  return lead < 0x20 || lead == 0x7F ||
         (lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0);
}

const unsigned char *bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char *>(text.data());
}

} // namespace

char32_t utf8::decodeLax(std::string_view text, std::size_t &size) {
  const int found = sequenceAt(bytes(text), bytes(text) + text.size());
  if (found <= 0) {
    size = 1;
    return replacement;
  }
  size = static_cast<std::size_t>(found);
  return decode(bytes(text), found);
}

std::size_t characterSize(std::string_view text) {
  if (text.empty())
    return 0;
  const int size = utf8::sequenceAt(bytes(text), bytes(text) + text.size());
  // A sequence cut short by the text's end (-1) becomes 0 too: E2 82 alone gives 0.
  return size > 0 ? static_cast<std::size_t>(size) : 0;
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
    // At 127 bytes a two-byte character ends the loop, while a "?" still fits.
    if (at + (safe ? size : 1) > shownRoom)
      break;
    if (safe)
      std::memcpy(out + at, value.data(), size), at += size;
    else
      out[at++] = '?';
    // C2 85, a C1 control, is passed whole for one "?"; a malformed byte advances by one.
    value.remove_prefix(size > 0 ? size : 1);
  }
  // The view points into the caller's buffer, with no terminating zero.
  return {out, at};
}
