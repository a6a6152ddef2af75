#include "rank.h"

#include <algorithm>

#include "index.h"
#include "query.h"
#include "text/emoji.h"
#include "text/fold.h"
#include "text/words.h"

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
// The words of the user's languages rank as the same words would in English: a whole name there as
// a whole name here, a word of a name of up to three words as a word of a short name, of a longer
// one as of a longer one, a keyword as a keyword that both sources give (a language's keywords are
// all it has), a word's beginning as a beginning. A form of the word through the language's
// endings costs what a plural does.
constexpr Source languageSource[] = {whole, name, both, other};
static_assert(lang::format::wholeName == 0 && lang::format::shortName == 1 &&
                  lang::format::keyword == 2 && lang::format::longName == 3,
              "a Source for each Has");
constexpr Inflection languageInflection = Inflection::plural;
// The languages' English ranks, summed over the words, fit a byte.
constexpr unsigned maxTies = 255;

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
  return search.words > 0 && search.matched.has(e) ? search.tierOf[e] : restTier;
}

// Whether each word of the phrase is a word of the emoji's Unicode name, or a form of one.
bool nameHolds(std::size_t e, std::string_view phrase) {
  bool all = true;
  words::forEach(phrase, [&](std::string_view word) {
    char stem[maxWordSize], stemHere[maxWordSize], folded[maxFoldGrowth * maxWordSize];
    english::Ending ending, endingHere;
    const std::string_view root(stem, english::stem(word, stem, ending));
    bool found = false;
    words::forEach(emojiName(e), [&](std::string_view raw) {
      if (found || raw.size() > maxWordSize)
        return;
      const std::string_view here(folded, foldText(raw, folded));
      found = here == word ||
              (here.size() <= maxWordSize &&
               std::string_view(stemHere, english::stem(here, stemHere, endingHere)) == root);
    });
    all = all && found;
  });
  return all;
}

// The emoji that the arguments name as a key and so come first, or noEmoji. Not the key of a word
// written as a sign (Unicode's subgroup alphanum: 🆒 :cool:, 🆗 :ok:, 🆕 :new:), which is the
// word's spelling rather than what people mean by it; and where the key's emoji's name lacks the
// words while another emoji's whole name is them (:train: is 🚋 "tram car", "train" 🚆), that
// other emoji.
std::uint16_t firstByKey(const Search &search) {
  const std::uint16_t keyed = keyedEmoji(search);
  if (keyed == noEmoji || isWordSign(keyed))
    return noEmoji;
  if (search.phraseSize > sizeof search.phrase)
    return keyed;
  const std::string_view phrase(search.phrase, search.phraseSize);
  // Most keys' emoji have the words in their names: the other emoji are read only where not.
  if (nameHolds(keyed, phrase))
    return keyed;
  std::uint16_t named = noEmoji;
  search.matched.forEach([&](std::size_t e) {
    if (named == noEmoji && e != keyed && namedBy(e, phrase))
      named = static_cast<std::uint16_t>(e);
  });
  return named != noEmoji ? named : keyed;
}

} // namespace

void note(WordMatch &match, std::size_t emoji, unsigned source, Inflection inflection,
          unsigned tie) {
  const bool seen = match.any.has(emoji);
  const unsigned added = inflectionCostOf[static_cast<unsigned>(inflection)];
  const unsigned cost = closenessOf[source] + added;
  const unsigned was = seen ? closenessOf[match.source[emoji]] + match.inflectionCost[emoji] : ~0u;
  if (cost < was || (cost == was && source < match.source[emoji]) ||
      (cost == was && source == match.source[emoji] && tie < match.tie[emoji])) {
    match.source[emoji] = static_cast<std::uint8_t>(source);
    match.inflectionCost[emoji] = static_cast<std::uint8_t>(added);
    match.tie[emoji] = static_cast<std::uint8_t>(tie);
  }
  match.any.add(emoji);
}

void noteLanguage(WordMatch &match, const lang::Hit &hit) {
  note(match, hit.emoji, languageSource[hit.has],
       hit.inflected ? languageInflection : Inflection::none, hit.tie);
}

void noteBeginnings(WordMatch &match, const EmojiSet &begin) {
  begin.forEach([&](std::size_t e) { note(match, e, prefix, Inflection::none); });
}

void addCosts(Search &search, const WordMatch &match) {
  // The words' partial matches, kept from the second word on: the first word's are the emoji it
  // matched, at the cost it gave them.
  if (search.words == 1) {
    search.seen = search.matched;
    search.matched.forEach([&](std::size_t e) {
      search.had[e] = 1;
      search.partial[e] = search.closeness[e];
    });
  }
  if (search.words >= 1)
    match.any.forEach([&](std::size_t e) {
      // Set for an emoji when a word first has it, so that nothing need be cleared beforehand.
      if (!search.seen.has(e)) {
        search.seen.add(e);
        search.had[e] = 0;
        search.partial[e] = 0;
      }
      search.had[e] = static_cast<std::uint8_t>(std::min(0xFFu, search.had[e] + 1u));
      search.partial[e] = static_cast<std::uint16_t>(
          std::min(0xFFFFu, 0u + search.partial[e] + closenessOf[match.source[e]] +
                                match.inflectionCost[e]));
    });
  search.matched.intersect(match.any);
  search.matched.forEach([&](std::size_t e) {
    const unsigned source = match.source[e];
    // The first word sets what later ones add to, so nothing need be cleared beforehand.
    const unsigned before = search.words ? search.tierOf[e] : 0;
    search.tierOf[e] = static_cast<std::uint8_t>(std::max<unsigned>(before, tierOfSource(source)));
    search.closeness[e] = static_cast<std::uint16_t>(
        std::min(0xFFFFu, (search.words ? search.closeness[e] : 0u) + closenessOf[source] +
                              match.inflectionCost[e]));
    search.ties[e] = static_cast<std::uint8_t>(
        std::min(maxTies, (search.words ? search.ties[e] : 0u) + match.tie[e]));
  });
  ++search.words;
}

bool isPartial(const Search &search) {
  return search.any && search.matched.empty() && search.words > 1 && !search.wordless;
}

std::size_t results(const Search &search, std::uint16_t *out, std::uint32_t *ranks) {
  std::size_t count = 0;
  if (!search.any) {
    for (std::size_t e = 0; e < emojiCount; ++e)
      out[count++] = static_cast<std::uint16_t>(e);
    if (ranks != nullptr)
      std::fill(ranks, ranks + count, 0);
    return count;
  }
  const std::uint16_t keyed = firstByKey(search);
  // Each result's place as one number: its tier, then its cost (how far it is from having the
  // words, an inflection, how new it is), then how the languages' English ranks it, then its
  // position. Words that are together its whole name (in Unicode's or a language's) cost nothing
  // but its newness, as a key's do.
  static std::uint64_t order[emojiCount];
  const bool phrase = search.words > 1 && search.phraseSize <= sizeof search.phrase;
  const std::string_view words(search.phrase, phrase ? search.phraseSize : 0);
  search.matched.forEach([&](std::size_t e) {
    const unsigned tier = tierAt(search, e, keyed);
    const bool whole =
        tier == wordsTier && phrase &&
        (namedBy(e, words) || (search.moreNamed && search.moreNamed(search.moreContext, e, words)));
    const unsigned cost = tier < wordsTier || search.words == 0 || whole
                              ? newness(e)
                              : search.closeness[e] + newness(e);
    order[count++] = std::uint64_t{tier} << 48 | std::uint64_t{cost} << 24 |
                     std::uint64_t{search.words ? search.ties[e] : 0u} << 16 | e;
  });
  // A phrase that no emoji has whole: the emoji that have the most of its words, by what those
  // cost ("vino tinto" gives 🍷 "vino").
  if (count == 0 && isPartial(search)) {
    unsigned most = 0;
    search.seen.forEach([&](std::size_t e) { most = std::max<unsigned>(most, search.had[e]); });
    search.seen.forEach([&](std::size_t e) {
      if (search.had[e] == most)
        order[count++] =
            std::uint64_t{restTier} << 48 | std::uint64_t{search.partial[e] + newness(e)} << 24 | e;
    });
  }
  std::sort(order, order + count);
  for (std::size_t k = 0; k < count; ++k) {
    out[k] = static_cast<std::uint16_t>(order[k] & 0xFFFF);
    // The tier in the top two bits, the cost and the ties below: all of the place but the position.
    const std::uint64_t place = order[k] >> 16;
    if (ranks != nullptr)
      ranks[k] = static_cast<std::uint32_t>((place >> 32) << 30 | (place & 0x3FFFFFFF));
  }
  return count;
}
