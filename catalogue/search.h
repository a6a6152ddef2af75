#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue.h"
#include "codemap/codemap.h"

// The search over the catalogue, by meaning, name or the emoji itself. Arguments are added one at
// a time, so that any number of them takes the same memory.
//
// Each emoji has words from three sources: the names of its keys, its Unicode name and its
// keywords. A text is cut into words at ASCII spaces and ASCII punctuation, with ASCII letters
// lowercased; every other byte stays in its word ("flag: Côte d’Ivoire" gives "flag", "côte" and
// "d’ivoire"). An argument that, with every U+FE0F and skin tone modifier dropped, is an emoji's
// sequence without U+FE0F (an emoji query) matches that emoji alone. Any other argument matches an
// emoji when each of its words begins some word of the emoji; one that gives no word matches
// nothing. The results are the emoji that every argument matches, all of them when there is no
// argument, in four tiers, each in Unicode's order:
//   1. the emoji of an emoji query, and the emoji of the key named by the arguments joined with
//      "_" (one leading and one trailing colon dropped, ASCII letters lowercased);
//   2. emoji in which every word of the arguments equals a word of a key name or the Unicode name;
//   3. emoji in which every word of the arguments equals a word of any of the three sources;
//   4. the rest.

inline constexpr std::size_t bitsetWords = (emojiCount + 63) / 64;
using EmojiSet = std::array<std::uint64_t, bitsetWords>;

struct Search {
  // The emoji that every argument so far matches (all of them with none).
  EmojiSet matched;
  // Of those, the ones that tiers 1, 2 and 3 hold, each before the others are taken out.
  EmojiSet first{}, names, words;
  // The arguments joined with "_" so far, while they may still name a key.
  char joined[maxKeySize];
  std::size_t joinedSize = 0;
  bool mayNameKey = true;
  bool any = false;
  Search();
};

void addArgument(Search &search, std::string_view argument);

// Writes the results' positions in the search's order to `out`, which has room for emojiCount of
// them, and gives their count.
std::size_t results(const Search &search, std::uint16_t *out);
