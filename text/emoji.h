#pragma once

#include <cstddef>
#include <string_view>

// The code points that build emoji sequences, and the tests for them on UTF-8 bytes: the emoji
// presentation selector, the skin tone modifiers, the joiner, and the persons that a sequence of
// people is made of. Each is one fixed sequence of bytes that is part of no other, so a test of
// the bytes at i needs no decoding.

// U+200D ZERO WIDTH JOINER, which joins two emoji into one (👨‍✈️).
inline constexpr char32_t zeroWidthJoiner = 0x200D;
inline constexpr std::string_view zeroWidthJoinerBytes = "\xE2\x80\x8D";

// U+FE0F VARIATION SELECTOR-16, which asks for the emoji form of the code point before it.
inline constexpr char32_t emojiSelector = 0xFE0F;
inline constexpr std::string_view emojiSelectorBytes = "\xEF\xB8\x8F";

// Whether U+FE0F is at byte i of text.
constexpr bool isSelectorAt(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && text[i] == '\xEF' && text[i + 1] == '\xB8' && text[i + 2] == '\x8F';
}

// Byte i of text, or the first byte after it that is not part of a U+FE0F.
constexpr std::size_t skipSelectors(std::string_view text, std::size_t i) {
  while (isSelectorAt(text, i))
    i += emojiSelectorBytes.size();
  return i;
}

// The skin tone modifiers U+1F3FB..U+1F3FF (F0 9F 8F BB..BF), tones 1 to 5: light, medium-light,
// medium, medium-dark and dark.
inline constexpr char32_t firstSkinTone = 0x1F3FB;
inline constexpr unsigned skinToneCount = 5;
inline constexpr std::size_t skinToneSize = 4; // bytes
constexpr bool isSkinTone(char32_t c) { return c - firstSkinTone < skinToneCount; }

// The tone (1 to 5) of the modifier at byte i of text, or 0 where none is there.
constexpr unsigned skinToneAt(std::string_view text, std::size_t i) {
  if (i + 3 >= text.size() || text[i] != '\xF0' || text[i + 1] != '\x9F' || text[i + 2] != '\x8F')
    return 0;
  const unsigned last = static_cast<unsigned char>(text[i + 3]);
  return last - 0xBBu < skinToneCount ? last - 0xBAu : 0;
}

// Writes the modifier of tone 1 to 5 to out, and gives the end.
constexpr char *putSkinTone(char *out, unsigned tone) {
  out[0] = '\xF0', out[1] = '\x9F', out[2] = '\x8F';
  out[3] = static_cast<char>(0xBA + tone);
  return out + skinToneSize;
}

// Whether a person starts at byte i of text: U+1F466..U+1F469 (boy, girl, man, woman, F0 9F 91
// A6..A9) or U+1F9D1 (person, F0 9F A7 91).
constexpr bool isPersonAt(std::string_view text, std::size_t i) {
  if (i + 3 >= text.size() || text[i] != '\xF0' || text[i + 1] != '\x9F')
    return false;
  const unsigned third = static_cast<unsigned char>(text[i + 2]);
  const unsigned last = static_cast<unsigned char>(text[i + 3]);
  return (third == 0x91 && last - 0xA6u < 4) || (third == 0xA7 && last == 0x91);
}
