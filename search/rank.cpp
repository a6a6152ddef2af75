#include "rank.h"

#include <algorithm>

#include "index.h"
#include "query.h"
#include "text/emoji.h"

using english::Inflection;

namespace {

// The ranking's costs, each named here. A result's cost sums, over the words, how closely the
// emoji has each word and what an inflection on the way adds, then adds how new the emoji is;
// within a tier, a lower cost comes first.
//
// How closely an emoji has a word, by its Source (index.h):
constexpr unsigned wholeCost = 0;   // its whole name, a whole key name, a project keyword
constexpr unsigned nameCost = 3;    // a word of a short name; emojilib's first keyword, CLDR's too
constexpr unsigned bothCost = 4;    // a keyword of both sources; a word of a short key name
constexpr unsigned otherCost = 6;   // a word of a longer name; a keyword of one source
constexpr unsigned groupCost = 9;   // a word of its group's or subgroup's name
constexpr unsigned prefixCost = 11; // the beginning of one of its words
// What an inflection adds: a plural names the same thing, another ending often a thing of its own
// ("party" is 🎉 before 🥳 "partying", "box" 📦 before 🥊).
constexpr unsigned pluralCost = 1;
constexpr unsigned verbCost = 3;
// How new an emoji is: a later Emoji version (emojiVersion's tenths: above 5.0, above 13.1), a
// person joined to more (a profession, a family), more than one person. Whether it has a key tells
// less: many a common emoji came after the table (🥳, 🥺), and a person's own form often has
// none where the man's and woman's do (🤦).
constexpr unsigned newVersion = 50, newVersionCost = 1;
constexpr unsigned newerVersion = 131, newerVersionCost = 1;
constexpr unsigned joinedPersonCost = 1;
constexpr unsigned personsCost = 1;
// The words of the user's languages: a whole word of a name there is as close as a word of a short
// name here, one of a keyword as a keyword that both sources give.
constexpr Source languageName = name, languageKeyword = both, languageBeginning = prefix;

constexpr std::uint8_t closenessOf[] = {wholeCost, nameCost,  bothCost,
                                        otherCost, groupCost, prefixCost};
static_assert(std::size(closenessOf) == prefix + 1, "a cost for each Source");
constexpr std::uint8_t inflectionCostOf[] = {0, pluralCost, verbCost};
static_assert(static_cast<unsigned>(Inflection::plural) == 1 &&
                  static_cast<unsigned>(Inflection::verb) == 2,
              "a cost for each Inflection");

// The tiers, counted from 0: emoji queries and emoticons, the key named, every word whole, the
// rest.
constexpr unsigned queriedTier = 0, keyedTier = 1, wordsTier = 2, restTier = 3;
constexpr unsigned tierOfSource(unsigned source) { return source <= other ? wordsTier : restTier; }

unsigned newness(std::size_t e) {
  const std::string_view sequence = emojiSequence(e);
  unsigned people = 0;
  // One code point (and U+FE0F) is one person at most.
  for (std::size_t i = 0; sequence.size() > 7 && i + 3 < sequence.size(); ++i)
    if (isPersonAt(sequence, i))
      ++people;
  const unsigned version = emojiVersion(e);
  return (version > newVersion ? newVersionCost : 0) +
         (version > newerVersion ? newerVersionCost : 0) + (people > 0 ? joinedPersonCost : 0) +
         (people > 1 ? personsCost : 0);
}

[[gnu::always_inline]] inline unsigned tierAt(const Search &search, std::size_t e,
                                              std::uint16_t keyed) {
  if (search.queried.has(e))
    return queriedTier;
  if (e == keyed || search.meant.has(e))
    return keyedTier;
  return search.words > 0 ? search.tierOf[e] : restTier;
}

} // namespace

void note(WordMatch &match, std::size_t emoji, unsigned source, Inflection inflection) {
  const bool seen = match.any.has(emoji);
  const unsigned added = inflectionCostOf[static_cast<unsigned>(inflection)];
  const unsigned cost = closenessOf[source] + added;
  const unsigned was = seen ? closenessOf[match.source[emoji]] + match.inflectionCost[emoji] : ~0u;
  if (cost < was || (cost == was && source < match.source[emoji])) {
    match.source[emoji] = static_cast<std::uint8_t>(source);
    match.inflectionCost[emoji] = static_cast<std::uint8_t>(added);
  }
  match.any.add(emoji);
}

void noteLanguages(WordMatch &match, const WordMatches &more) {
  more.begin.forEach([&](std::size_t e) {
    note(match, e,
         more.equalInNames.has(e) ? languageName
         : more.equal.has(e)      ? languageKeyword
                                  : languageBeginning,
         Inflection::none);
  });
}

void addCosts(Search &search, const WordMatch &match) {
  search.matched.forEach([&](std::size_t e) {
    const unsigned source = match.source[e];
    // The first word sets what later ones add to, so nothing need be cleared beforehand.
    const unsigned before = search.words ? search.tierOf[e] : 0;
    search.tierOf[e] = static_cast<std::uint8_t>(std::max<unsigned>(before, tierOfSource(source)));
    search.closeness[e] = static_cast<std::uint16_t>(
        std::min(0xFFFFu, (search.words ? search.closeness[e] : 0u) + closenessOf[source] +
                              match.inflectionCost[e]));
  });
  ++search.words;
}

std::size_t results(const Search &search, std::uint16_t *out, std::uint32_t *ranks) {
  const std::uint16_t keyed = keyedEmoji(search);
  std::size_t count = 0;
  if (!search.any) {
    for (std::size_t e = 0; e < emojiCount; ++e)
      out[count++] = static_cast<std::uint16_t>(e);
    if (ranks != nullptr)
      std::fill(ranks, ranks + count, 0);
    return count;
  }
  // Each result's place as one number: its tier, then its cost (how far it is from having the
  // words, an inflection, how new it is), then its position. Words that are together its whole
  // name cost nothing but its newness, as a key's do.
  static std::uint64_t order[emojiCount];
  search.matched.forEach([&](std::size_t e) {
    const unsigned tier = tierAt(search, e, keyed);
    const bool whole = tier == wordsTier && search.words > 1 &&
                       search.phraseSize <= sizeof search.phrase &&
                       namedBy(e, {search.phrase, search.phraseSize});
    const unsigned cost = tier < wordsTier || search.words == 0 || whole
                              ? newness(e)
                              : search.closeness[e] + newness(e);
    order[count++] = std::uint64_t{tier} << 48 | std::uint64_t{cost} << 16 | e;
  });
  std::sort(order, order + count);
  for (std::size_t k = 0; k < count; ++k) {
    out[k] = static_cast<std::uint16_t>(order[k] & 0xFFFF);
    if (ranks != nullptr)
      ranks[k] = static_cast<std::uint32_t>(order[k] >> 16);
  }
  return count;
}
