#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"
#include "codemap/codemap.h"
#include "codemap/codes.h"

// The search over the catalogue, by meaning, by name, by emoticon or by the emoji itself.
// Arguments are added one at a time, so that any number of them takes the same memory.
//
// What an argument matches:
//   - an emoji's sequence, every U+FE0F and skin tone modifier aside (an emoji query): that emoji;
//   - a whole emoticon (":)", ":'(", "<3", "XD", ...: emojilib's, emojibase-data's and the
//     project's own), ASCII case aside and with a nose ("-", as in ":-)") dropped: its emoji and
//     the emoji of the key it names;
//   - anything else is cut into words (words.h) and each word folded (fold.h: case, accents,
//     ligatures). A word matches an emoji when it begins one of the emoji's words, or equals one
//     through an English inflection (plural -s, -es, -ies, -ed, -ing: "smiles", "cried",
//     "praying"), where one of the two has such an ending and their final e agrees ("pin" is not
//     "pine", nor "cute" "cutting"). Where that matches nothing, a word of four letters or more
//     matches the words at one edit from it (a letter inserted, dropped, changed, or two
//     neighbours swapped): "suprised", "smiel". An argument that gives no word matches nothing.
// An emoji's words: those of its key names, of its Unicode name (a hyphened word also joined:
// "starstruck", "jackolantern"), of its keywords (emojilib's, then CLDR's English ones by way of
// emojibase-data) and, lowest, of its group and subgroup; and the words that every emoji has
// alike, which no source's keyword "emoji" sets apart: "emoji", "emojis", the little words "of",
// "the", "with", "and", "for", "to", "is", "my", "me", "im", "you", "u", and those that only
// stress, "so", "very", "really", "super", "too", "much" ("fire emoji", "so happy", "love u").
//
// The results: the emoji that every argument matches (every emoji, in Unicode's order, when there
// is none), by tier, then by cost, lowest first, then in Unicode's order.
//   tier 1   the emoji of emoji queries and emoticons
//        2   the emoji of the key that the arguments name, joined with "_" (a leading and a
//            trailing colon dropped, ASCII letters lowercased), and those moreWords means so
//        3   those that have every word whole, or through an inflection
//        4   the rest: a word only begins one of their words, or is of their group's name
//   cost     summed over the words, how the emoji has each (search/rank.cpp names each cost):
//        0   as its whole Unicode name (a flag's place; X, of "X face"), a whole key name, or a
//            project keyword (search/extra-words.txt; a phrase of it typed as one: "valentinesday")
//        3   a word of a Unicode name of up to three words; emojilib's first keyword (not a word
//            of its name) where CLDR gives it too
//        4   that keyword alone; a word of a key name of up to three words (often an old alias,
//            as :cold_sweat:); a keyword that emojilib and CLDR both give
//        6   a word of a longer name; a keyword of one source; a word of a project phrase
//        9   a word of its group's or subgroup's name
//       11   the beginning of one of its words
//   +1, +3   through a plural; through another ending (a verb's form is often a thing of its own:
//            "party" gives 🎉, then 🥳 "partying face")
//        0   for all the words, where together they are its whole Unicode name
//   +1 each  for newness: an Emoji version above 5.0, above 13.1; a person joined to more
//            (👨‍✈️ after ✈️ for "plane"); two persons or more
// So a key's emoji comes first, and the emoji that are the word's common meaning right after it
// ("stars": 🌠 :stars:, then ⭐).

// What a word matches among the emoji, as a source of words beside the search's own (the user's
// languages) reports it: the emoji that have a word beginning with it, those that have it as a
// whole word, and of those the ones whose names hold it (so `begin` holds every emoji of the
// other two).
struct WordMatches {
  EmojiSet begin{}, equal{}, equalInNames{};
};

// No word of the index is longer than this, nor an emoticon.
inline constexpr std::size_t maxWordSize = 32, emoticonSize = 8;
// How many of an argument's words matchedParts knows.
inline constexpr std::size_t saidRoom = 16;
struct Search {
  // The emoji that every argument so far matches.
  EmojiSet matched;
  // Per emoji, what the words so far give it: its worst tier (tierOf), and the sum of how closely
  // it has each word, inflections included (closeness).
  std::uint8_t tierOf[emojiCount];
  std::uint16_t closeness[emojiCount];
  std::size_t words = 0; // the words so far, which set those two for the emoji matched
  // The emoji of emoji queries and emoticons, and those that words mean as a key does (moreWords).
  EmojiSet queried{}, meant{};
  // The arguments joined with "_", lowercased, while they are short enough to name a key.
  char joined[maxKeySize];
  // The words so far, folded, one space between, while they fit: a whole name they may be.
  char phrase[2 * maxWordSize];
  std::size_t phraseSize = 0;
  std::size_t joinedSize = 0;
  bool any = false;
  // Words of more sources than the catalogue (the user's languages): called with each word of an
  // argument, as it stands, to add what it matches there to `matches` (its whole words there are as
  // close as words of a short name here, its keywords as keywords both sources give), and to
  // `first` the emoji it means as a key named by the arguments does (tier 2).
  void (*moreWords)(void *context, std::string_view word, WordMatches &matches,
                    EmojiSet &first) = nullptr;
  void *moreContext = nullptr;
  // The names the run reads (codemap/codes.h), where they are others than classic's alone: then
  // the key that the arguments name is theirs, and the words of their aliases' and sets' names
  // are words of their emoji beside the classic keys' (as close as words of a short name).
  const Codes *codes = nullptr;
  // The first saidRoom words, folded, with their stems and whether they were taken as typos.
  struct Said {
    char word[maxWordSize], root[maxWordSize];
    std::uint8_t size, rootSize, ending;
    bool typo;
  } said[saidRoom];
  std::size_t saidCount = 0;
  Search();
};

void addArgument(Search &search, std::string_view argument);

// Writes the results' positions, in the search's order, to `out`, which has room for emojiCount of
// them, and gives their count; and where `ranks` is given, each one's rank there: its tier and cost
// as one number, the same for results that the search orders by their position alone.
std::size_t results(const Search &search, std::uint16_t *out, std::uint32_t *ranks = nullptr);

// What the words matched in a text shown for a result (a key, a name, in any language), to show
// why the result is there: the part of each word of `text` (cut as arguments are) that a word of
// the search begins, or the whole word where a word equals it, is a form of it through an
// inflection, or is one edit from it when the word was taken as a typo. Matches that the search
// made otherwise (an emoji or emoticon, a key named by the arguments joined, keywords and groups
// not in the text) and words past the first saidRoom give none. Writes at most `room` parts to
// `out`, in the text's order, and gives their count.
struct Span {
  std::size_t at, size; // bytes of the text
};
std::size_t matchedParts(const Search &search, std::string_view text, Span *out, std::size_t room);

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
// Writes the results to `out`, which has room for maxFound of them, and gives their count; and
// their ranks, where `ranks` is given, as the search's above (0 for the toned forms that the words
// name).
std::size_t results(const TonedSearch &search, Found *out, std::uint32_t *ranks = nullptr);
