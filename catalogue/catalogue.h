#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Unicode's emoji catalogue, version 15.0: every fully-qualified emoji of emoji-test.txt that holds
// no skin tone modifier, in the file's order, with its Unicode name, its keywords (from emojilib)
// and its shortcodes; and the code points that Unicode shows as emoji by default. Generated from
// pinned inputs by catalogue/generate and laid out at compile time in read-only data: nothing is
// built when the process starts.

inline constexpr std::size_t emojiCount = 1870;
inline constexpr std::uint16_t noEmoji = UINT16_MAX;

// The emoji at position i of Unicode's order, i < emojiCount: its fully-qualified sequence.
std::string_view emojiSequence(std::size_t i);
// Its Unicode name as emoji-test.txt writes it: "grinning face with smiling eyes", "flag: France".
std::string_view emojiName(std::size_t i);
// Its shortcodes: the rows (positions in the code map's walk order) of every key whose value equals
// its sequence once U+FE0F is dropped from both, ascending, so in ascending byte order of the name.
std::span<const std::uint16_t> emojiKeys(std::size_t i);

// The emoji of the code map's row `row`: its position, or noEmoji when the row's value is empty.
// Every non-empty value is an emoji of the catalogue once U+FE0F is dropped from both.
std::uint16_t emojiOfRow(std::size_t row);

// Whether Unicode gives c the Emoji_Presentation property (emoji-data.txt): shown as an emoji
// without U+FE0F.
bool hasEmojiPresentation(char32_t c);
