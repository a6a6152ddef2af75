#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Unicode's emoji catalogue, version 15.0: every fully-qualified emoji of emoji-test.txt that holds
// no skin tone modifier, in the file's order, with its Unicode name, its keywords (emojilib 4.0.3)
// and its shortcodes; and the code points that Unicode shows as emoji by default. Generated from
// pinned inputs by catalogue/generate and laid out at compile time in read-only data, as offsets
// into byte arrays: nothing is built when the process starts, and nothing needs relocating.

inline constexpr std::size_t emojiCount = 1870;
inline constexpr std::uint16_t noEmoji = UINT16_MAX;

// The emoji at position i of Unicode's order, i < emojiCount: its fully-qualified sequence. The
// memory past its end is readable for at least sequencePadding bytes.
std::string_view emojiSequence(std::size_t i);
inline constexpr std::size_t sequencePadding = 32;
// Its Unicode name as emoji-test.txt writes it: "grinning face with smiling eyes", "flag: France";
// readable past its end as the sequence is.
std::string_view emojiName(std::size_t i);
// Its shortcodes: the rows (positions in the code map's walk order) of every key whose value equals
// its sequence once U+FE0F is dropped from both, ascending, so in ascending byte order of the name.
std::span<const std::uint16_t> emojiKeys(std::size_t i);

// The emoji of the code map's row `row`: its position, or noEmoji when the row's value is empty.
// Every non-empty value is an emoji of the catalogue once U+FE0F is dropped from both.
std::uint16_t emojiOfRow(std::size_t row);
// No emoji that has a key has a longer sequence than this.
inline constexpr std::size_t maxKeyedSequenceSize = 32;

// The first emoji in Unicode's order whose sequence, U+FE0F dropped, is exactly `emoji` with
// U+FE0F dropped, or noEmoji.
std::uint16_t findSequence(std::string_view emoji);

// Whether Unicode gives c the Emoji_Presentation property (emoji-data.txt), that is, shows it as
// an emoji without U+FE0F. Inline, for the filters' hot loops: a bit a code point over the two
// stretches that hold every such code point, U+2300..U+2BFF and then U+1F000..U+1FAFF.
extern const std::array<std::uint64_t, (0x900 + 0xB00) / 64> emojiPresentationBits;
inline bool hasEmojiPresentation(char32_t c) {
  const std::size_t at = c - 0x1F000 < 0xB00  ? 0x900 + (c - 0x1F000)
                         : c - 0x2300 < 0x900 ? c - 0x2300
                                              : SIZE_MAX;
  return at != SIZE_MAX && (emojiPresentationBits[at / 64] >> at % 64 & 1);
}

// A set of emoji, by position: bit i % 64 of word i / 64.
using EmojiSet = std::array<std::uint64_t, (emojiCount + 63) / 64>;

// The words of an emoji come from the names of its keys, its Unicode name and its keywords, cut as
// words.h says. For a word (lowercased, as they all are), the emoji that have a word beginning
// with it, the emoji that have it as a whole word, and of those the ones whose key names or
// Unicode name hold it.
struct WordMatches {
  EmojiSet begin{}, equal{}, equalInNames{};
};
WordMatches matchWord(std::string_view word);

// No word is longer than this.
inline constexpr std::size_t maxWordSize = 32;
