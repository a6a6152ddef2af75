#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"
#include "lang/language.h"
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
  std::uint8_t inflectionCost[emojiCount]; // the three read only where `any` has the emoji
  std::uint8_t tie[emojiCount];
};

// That the word matches `emoji` by `source` (an index.h Source), through `inflection`, and how a
// language's English ranks it among the word's emoji (`tie`, 0 for the catalogue's own words):
// kept where it costs less than what the word gave the emoji before, or as much by a better
// source or a lower tie.
void note(WordMatch &match, std::size_t emoji, unsigned source, english::Inflection inflection,
          unsigned tie = 0);
// That the word matches in a user's language what `hit` says (lang/language.h), and begins a word
// there of each emoji of `begin`.
void noteLanguage(WordMatch &match, const lang::Hit &hit);
void noteBeginnings(WordMatch &match, const EmojiSet &begin);
// Keeps of the emoji that the search matches those that the word matches too, and adds to each its
// tier and cost for the word; and to every emoji that the word matches the word and its cost (a
// phrase's partial matches).
void addCosts(Search &search, const WordMatch &match);
