#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"
#include "search/english.h"
#include "search/search.h"

// The ranking of search.h: what the matches of each word cost each emoji, and so the results'
// order. The lookups (index.h, the user's languages) say what a word matched; every cost is named
// at the top of rank.cpp.

// What one word gives each emoji: the closest source (index.h's Source), and what an inflection on
// the way adds to its cost.
struct WordMatch {
  std::uint8_t source[emojiCount];
  EmojiSet any{};
  std::uint8_t inflectionCost[emojiCount]; // both read only where `any` has the emoji
};

// That the word matches `emoji` by `source` (an index.h Source), through `inflection`: kept where
// it costs less than what the word gave the emoji before, or as much by a better source.
void note(WordMatch &match, std::size_t emoji, unsigned source, english::Inflection inflection);
// That the word matches, in the user's languages, what `more` says (Search::moreWords).
void noteLanguages(WordMatch &match, const WordMatches &more);
// Adds to each emoji that the search still matches its tier and cost for the word.
void addCosts(Search &search, const WordMatch &match);
