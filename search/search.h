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
  Search();
};

void addArgument(Search &search, std::string_view argument);

// Writes the results' positions, in the search's order, to `out`, which has room for emojiCount of
// them, and gives their count.
std::size_t results(const Search &search, std::uint16_t *out);
