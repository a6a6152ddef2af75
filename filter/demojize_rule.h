#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"
#include "demojize_keys.h"
#include "filter.h"
#include "text/emoji.h"

// The rule of filter.h, what a cluster is and when it is an emoji, as demojize's three engines
// share it: the state machine (demojize.cpp), which takes any text a code point at a time; the
// cutter (demojize_cut.h), which cuts a cluster in place; and the windows of the bulk
// (demojize_windows.cpp), which tell the commonest clusters from a word and a table. All three
// give what the state machine gives.

namespace demojize {

inline bool isRegional(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// As Unicode's grapheme rules have it, nothing joins across a control character.
inline bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// What joins the code point before it: selectors, the keycap, skin tone modifiers and tags.
inline bool joins(char32_t c) {
  return c == emojiSelector || c == 0xFE0E || c == 0x20E3 || isSkinTone(c) ||
         (c >= 0xE0020 && c <= 0xE007F);
}

// The ASCII that can begin a cluster: the bases of the keycaps. One bit test, as the bulk asks it
// of most blocks.
inline bool isKeycapBase(char32_t c) {
  constexpr std::uint64_t bases = 0x3FFull << '0' | 1ull << '#' | 1ull << '*';
  return (bases >> (c & 63) & 1) & (c < 64);
}

// A lone code point is an emoji only where Unicode shows it as one by default, or where U+FE0F
// right after it asks for the emoji; otherwise it is text, as © and ⏸ are.
inline bool shownAsEmoji(std::size_t points, char32_t first, bool secondIsSelector) {
  return points > 1 || secondIsSelector || hasEmojiPresentation(first);
}

inline const char *chars(const unsigned char *p) { return reinterpret_cast<const char *>(p); }

// Whether the run names clusters by the sets it chose (demojize_keys.h) rather than classic's map.
inline bool bySets(const Demojizer &state) {
  return state.codes && !(state.codes->count == 1 && state.codes->chosen[0] == sets::classic);
}
// Their keys, built at the first call.
inline const ClusterKeys &keysOf(Demojizer &state) {
  if (!state.keys)
    state.keys = &clusterKeys(*state.codes);
  return *state.keys;
}

// The state machine's step: one event at p, where p < end: a code point, a byte that begins none,
// or the start of a code point that the piece ends inside, kept in the state for the next piece.
// Returns where the input continues.
const unsigned char *step(Demojizer &state, const unsigned char *p, const unsigned char *end,
                          Sink &out);

} // namespace demojize
