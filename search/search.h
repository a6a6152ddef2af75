#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"
#include "codemap/codemap.h"

// The search over the catalogue, by meaning, by name or by the emoji itself. Arguments are added
// one at a time, so that any number of them takes the same memory.
//
// An argument that, with every U+FE0F and skin tone modifier dropped, is an emoji's sequence
// without U+FE0F (an emoji query) matches that emoji alone. Any other argument is cut into words
// (words.h) and matches an emoji when each of its words begins some word of the emoji (catalogue.h:
// the words of its key names, Unicode name and keywords); one that gives no word matches nothing.
// The results are the emoji that every argument matches, every emoji when there is none, in four
// tiers, each in Unicode's order:
//   1. the emoji of an emoji query, and the emoji of the key named by the arguments joined with
//      "_", after one leading and one trailing colon are dropped and ASCII letters lowercased;
//   2. emoji in which every word of the arguments equals a word of a key name or the Unicode name;
//   3. emoji in which every word of the arguments equals a word of any of the three sources;
//   4. the rest.
struct Search {
  // The emoji that every argument so far matches, and those that tiers 2 and 3 would hold.
  EmojiSet matched, inNames, inWords;
  // The emoji of emoji queries.
  EmojiSet queried{};
  // The arguments joined with "_", lowercased, while they are short enough to name a key.
  char joined[maxKeySize];
  std::size_t joinedSize = 0;
  bool any = false;
  // Words of more sources than the catalogue (the user's languages): called with each word of an
  // argument, lowercased as the catalogue's are, to add what it matches there to `matches`, and to
  // `first` the emoji it means as a key named by the arguments does (tier 1).
  void (*moreWords)(void *context, std::string_view word, WordMatches &matches,
                    EmojiSet &first) = nullptr;
  void *moreContext = nullptr;
  Search();
};

void addArgument(Search &search, std::string_view argument);

// Writes the results' positions, in the search's order, to `out`, which has room for emojiCount of
// them, and gives their count.
std::size_t results(const Search &search, std::uint16_t *out);

// Skin tones. A search in a tone shows every result that takes one in that tone, at its own rank,
// and folds the other toned forms into their emoji, with two exceptions:
//   - a pasted toned emoji (🫱🏻‍🫲🏿, mixed tones too) matches its emoji and is shown in
//   its own tones;
//   - where the words hold "skin" or "tone", the toned forms whose names hold the words match too,
//     and come first: the emoji that the other words match (ranked as a search for those words
//     alone), each in the tones the words name, in their order ("light", "medium-light", "medium",
//     "medium-dark", "dark", each matching only as a whole, so "dark" is not medium-dark; the
//     first two named, or all five one-tone forms where none is).
// A result: an emoji, and the tones it is shown in (0 for none; second differs from first only in
// a form with two).
struct Found {
  std::uint16_t emoji;
  std::uint8_t first, second;
};
// Each emoji once, and the five one-tone forms of each that takes a tone.
inline constexpr std::size_t maxFound = emojiCount + 5 * tonedEmojiCount;
struct TonedSearch {
  Search search;
  // The same search over the words that name no tone, once a word has named one.
  Search untoned;
  bool toneWords = false, named = false; // whether a word is "skin" or "tone"; one names a tone
  std::uint8_t tones[2]{}, toneCount = 0;
  bool afterMedium = false; // the last word was "medium", which "light" or "dark" may finish
  // The tones of a pasted toned emoji.
  std::uint16_t pasted = noEmoji;
  std::uint8_t pastedTones[2]{};
  // The tone that the results are shown in (-tone=), 0 for none.
  unsigned tone = 0;
};
void addArgument(TonedSearch &search, std::string_view argument);
// Writes the results to `out`, which has room for maxFound of them, and gives their count.
std::size_t results(const TonedSearch &search, Found *out);
