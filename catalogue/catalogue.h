#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "text/bits.h"

// Unicode's emoji catalogue, version 18.0: every fully-qualified emoji of emoji-test.txt that holds
// no skin tone modifier, in the file's order, with its Unicode name, group, subgroup, Emoji
// version and shortcodes; its forms in each skin tone, which give the file's other
// fully-qualified emoji; and the code points that Unicode shows as emoji by default. (The words
// that find an emoji are the search's: search/.)
// Generated from pinned inputs by catalogue/generate and laid out at compile time in read-only
// data, as offsets into byte arrays: nothing is built when the process starts, and nothing needs
// relocating.

inline constexpr std::size_t emojiCount = 1923;
inline constexpr std::uint16_t noEmoji = UINT16_MAX;

// The emoji at position i of Unicode's order, i < emojiCount: its fully-qualified sequence. The
// memory past its end is readable for at least sequencePadding bytes.
std::string_view emojiSequence(std::size_t i);
inline constexpr std::size_t sequencePadding = 32;
// Its Unicode name as emoji-test.txt writes it: "grinning face with smiling eyes", "flag: France";
// readable past its end as the sequence is.
std::string_view emojiName(std::size_t i);
// Its group and subgroup, as emoji-test.txt heads them: groups 0..groupCount-1 ("Smileys &
// Emotion", ..., "Flags"; Component, which holds no fully-qualified emoji, is left out) and
// subgroups 0..subgroupCount-1 ("face-smiling", ...), each numbered in the file's order.
inline constexpr std::size_t groupCount = 9, subgroupCount = 98;
std::size_t emojiGroup(std::size_t i);
std::size_t emojiSubgroup(std::size_t i);
std::string_view groupName(std::size_t g);
std::string_view subgroupName(std::size_t s);
// Whether it is a word written as a sign: of Unicode's subgroup alphanum (🆒, 🆗, 🆕).
bool isWordSign(std::size_t i);
// The Emoji version that added it, in tenths: E0.6 gives 6, E15.1 gives 151.
unsigned emojiVersion(std::size_t i);

// Skin tones: 1..5 are light, medium-light, medium, medium-dark and dark (U+1F3FB..U+1F3FF); 0 is
// none. Whether emoji i takes a tone, and whether its persons may take two different ones
// (handshake, people holding hands, kiss, ...).
bool takesTone(std::size_t i);
bool takesTwoTones(std::size_t i);
// How many emoji take a tone.
inline constexpr std::size_t tonedEmojiCount = 332;
// Writes to `out` emoji i in tone `tone`, as emoji-test.txt lists it fully qualified (every person
// of a sequence of people gets the tone: 🧑🏽‍🤝‍🧑🏽, 💏🏽), and gives its size.
// For tone 0, or an emoji that takes none, that is its own sequence. `out` has room for
// maxTonedSize bytes.
std::size_t tonedSequence(std::size_t i, unsigned tone, char *out);
// Likewise with a tone for each of its two persons, first and second, where it takes two
// (🫱🏻‍🫲🏿); otherwise, or where both are the same, as tonedSequence(i, first, out).
std::size_t tonedSequence(std::size_t i, unsigned first, unsigned second, char *out);
// The Unicode names of those forms ("thumbs up: medium skin tone", "handshake: light skin tone,
// dark skin tone"); `out` has room for maxNameSize bytes.
std::size_t tonedName(std::size_t i, unsigned tone, char *out);
std::size_t tonedName(std::size_t i, unsigned first, unsigned second, char *out);
inline constexpr std::size_t maxTonedSize = 40, maxNameSize = 96;
// No emoji in any of its tones has more code points than this, U+FE0F left out
// (🧑🏻‍❤️‍💋‍🧑🏼).
inline constexpr std::size_t maxTonedPoints = 9;
// The emoji of which `emoji` is a toned form, U+FE0F aside, with its tones in `first` and `second`
// (equal for a form with one), or noEmoji when it is no such form.
std::uint16_t findToned(std::string_view emoji, unsigned &first, unsigned &second);
// The name of a tone 1..5: "light skin tone", ..., "dark skin tone".
std::string_view toneName(unsigned tone);

// Its shortcodes: the rows (positions in the code map's walk order) of every key whose value equals
// its sequence once U+FE0F is dropped from both, ascending, so in ascending byte order of the name.
std::span<const std::uint16_t> emojiKeys(std::size_t i);
// Whether it has any: emojiKeys(i) is not empty.
bool hasKeys(std::size_t i);

// The emoji of the code map's row `row`: its position, or noEmoji when the row's value is empty.
// Every non-empty value is an emoji of the catalogue once U+FE0F is dropped from both.
std::uint16_t emojiOfRow(std::size_t row);
// The same for every row, emojiOfRow(row) being rowEmojis()[row]: for loops that look up many.
const std::uint16_t *rowEmojis();
// The emoji of the code map's key `key` (":smile:"), or noEmoji where no key is so named.
std::uint16_t emojiOfKey(std::string_view key);
// No emoji that has a key has a longer sequence than this.
inline constexpr std::size_t maxKeyedSequenceSize = 32;

// The first emoji in Unicode's order whose sequence, U+FE0F dropped, is exactly `emoji` with
// U+FE0F dropped, or noEmoji.
std::uint16_t findSequence(std::string_view emoji);

// Whether Unicode gives c the Emoji_Presentation property (emoji-data.txt), that is, shows it as
// an emoji without U+FE0F. Inline, for the filters' hot loops: a bit a code point over the two
// stretches that hold every such code point, U+2300..U+2BFF and then U+1F000..U+1FAFF.
extern const BitSet<0x900 + 0xB00> emojiPresentationBits;
inline bool hasEmojiPresentation(char32_t c) {
  const std::size_t at = c - 0x1F000 < 0xB00  ? 0x900 + (c - 0x1F000)
                         : c - 0x2300 < 0x900 ? c - 0x2300
                                              : SIZE_MAX;
  return at != SIZE_MAX && emojiPresentationBits.has(at);
}

// A set of emoji, by position.
using EmojiSet = BitSet<emojiCount>;
