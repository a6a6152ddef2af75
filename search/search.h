#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"
#include "codemap/codemap.h"
#include "codemap/codes.h"

// The search over the catalogue, by meaning, by name, by emoticon or by the emoji itself, in
// English and in the user's languages (moreWords: lang/language.h's words, by way of
// search/languages.h). Arguments are added one at a time, so that any number of them takes the
// same memory.
//
// What an argument matches:
//   - an emoji's sequence, every U+FE0F and skin tone modifier aside (an emoji query): that emoji;
//   - a whole emoticon (":)", ":'(", "<3", "XD", ...: emojilib's, emojibase-data's and the
//     project's own), ASCII case aside and with a nose ("-", as in ":-)") dropped: its emoji and
//     the emoji of the key it names;
//   - anything else is cut into words (text/words.h) and each word folded (text/fold.h: case,
//     accents, ligatures, hiragana as katakana). A word matches an emoji when it begins one of the
//     emoji's words, or equals one through an inflection: in English, plural -s, -es, -ies, -ed,
//     -ing ("smiles", "cried", "praying"), where one of the two has such an ending and their
//     final e agrees ("pin" is not "pine", nor "cute" "cutting"); in a language with Snowball's
//     rules, a shared stem and the language's endings (lang::matchWord: "gatos" is "gato").
//     Where a word matches nothing, it is read in turn
//       1. respelled (respelled in query.cpp): its vowel digraphs as the letters they stand for
//          ("muede" as "müde", "oesterreich"), British spelling as American ("colour"), an English
//          adjective without its -y ("foggy" as "fog");
//       2. as two words written together, the first cut from the left into parts of three letters
//          or more that some emoji has both of ("başparmak" as "baş parmak", "thumbsup");
//       3. with four letters or more, of a script with letter case, as a typo: the words one edit
//          from it (a letter inserted, dropped, changed, or two neighbours swapped), in English
//          and in the user's languages: "suprised", "smiel", "schmeterling", "превет". A word
//          that is itself a word of English (the project's own words hold the common ones no
//          source gives: "shook", "nappy") or of a user's language is never read as a typo.
//     An argument that gives no word matches nothing.
// An emoji's words: those of its key names, of its Unicode name (a hyphened word also joined:
// "starstruck", "jackolantern"), of its keywords (emojilib's, then CLDR's English ones by way of
// emojibase-data), of the project's own (search/extra-words.txt), of its names and keywords in the
// user's languages and the project's own there (lang/words/), and, lowest, of its group and
// subgroup; and the words that every emoji has alike, which no source's keyword "emoji" sets
// apart: "emoji", "emojis", the little words "of", "the", "with", "and", "for", "to", "is", "my",
// "me", "im", "you", "u", and those that only stress, "so", "very", "really", "super", "too",
// "much" ("fire emoji", "so happy", "love u").
//
// The results: the emoji that every argument matches, by tier, then by cost, lowest first, then
// by the ties, then in Unicode's order. With no argument, every emoji, in Unicode's order. Where
// no emoji has every word of two or more (and every argument gave a word), the best partial
// matches: the emoji that have the most of the words, by the cost of those ("vino tinto" gives 🍷,
// "no cap" 🧢 among the "no" of 🙅), all in tier 4.
//   tier 1   the emoji of emoji queries and emoticons
//        2   the emoji of the key that the arguments name, joined with "_" (a leading and a
//            trailing colon dropped, ASCII letters lowercased), and those moreWords means so
//            (a language's word means the emoji whose key is the English word that most of its
//            emoji share: "herz" ❤️). Not the key of a word written as a sign (subgroup
//            alphanum), which is as close as a word of its name ("cool" is 😎 before 🆒, "ok" 👌
//            before 🆗); and where the key's emoji's Unicode name lacks the words while another
//            emoji's whole name is them, that other emoji instead
//            ("train" 🚆 before 🚋 :train:, "tram car")
//        3   those that have every word whole, or through an inflection
//        4   the rest: a word only begins one of their words, or is of their group's name
//   cost     summed over the words, how the emoji has each (search/rank.cpp names each cost):
//        0   as its whole Unicode name (a flag's place; X, of "X face"), a whole key name (but a
//            word sign's), or a project keyword (search/extra-words.txt; a phrase of it typed as
//            one: "valentinesday"); in a user's language, its whole name there or the project's
//            word ("feu" 🔥 "feu")
//        3   a word of a Unicode name of up to three words; emojilib's first keyword (not a word
//            of its name) where CLDR gives it too; a word of a name of up to three words in a
//            user's language
//        4   that keyword alone; a word of a key name of up to three words (often an old alias,
//            as :cold_sweat:); a keyword that emojilib and CLDR both give; a keyword in a user's
//            language (CLDR's are all it has), or a word of a project phrase there
//        6   a word of a longer name (in Unicode's or a user's language: "lachen" finds 😂 before
//            🤣 "sich vor Lachen auf dem Boden wälzen"); a keyword of one source; a word of a
//            project phrase
//        9   a word of its group's or subgroup's name
//       11   the beginning of one of its words
//   +1, +3   through a plural or a language's ending; through another English ending (a verb's
//            form is often a thing of its own: "party" gives 🎉, then 🥳 "partying face")
//        0   for all the words, where together they are its whole name, Unicode's or in a user's
//            language ("daumen hoch" 👍)
//   +1 each  for newness: an Emoji version above 5.0, above 13.1; a person joined to more
//            (👨‍✈️ after ✈️ for "plane"); two persons or more
//   ties     summed over the words, where the cost ties: how English ranks the emoji among those
//            of a language's word (the English word that most of them have, searched in English,
//            places each: 0, 1, 2 for the first three, 3 later; lang/compile.cpp: ties), so a word
//            of any language orders its emoji as its English sense does ("festa" 🎉 before 🤵,
//            as "party"); 0 for the catalogue's own words
// So a key's emoji comes first, and the emoji that are the word's common meaning right after it
// ("stars": 🌠 :stars:, then ⭐).

struct WordMatch;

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
  // And how the languages' English ranks order it among the words' emoji, summed (ties).
  std::uint8_t ties[emojiCount];
  std::size_t words = 0; // the words so far, which set those three for the emoji matched
  // Per emoji that a word so far has (seen), over every word: how many of them it has, and the sum
  // of how closely (for a phrase that no emoji has whole: its best partial matches).
  EmojiSet seen{};
  std::uint8_t had[emojiCount];
  std::uint16_t partial[emojiCount];
  // The emoji of emoji queries and emoticons, and those that words mean as a key does (moreWords).
  EmojiSet queried{}, meant{};
  // The arguments joined with "_", lowercased, while they are short enough to name a key.
  char joined[maxKeySize];
  // The words so far, folded, one space between, while they fit: a whole name they may be.
  char phrase[2 * maxWordSize];
  std::size_t phraseSize = 0;
  std::size_t joinedSize = 0;
  bool any = false;
  bool wordless = false; // an argument gave no word: nothing matches
  // Words of more sources than the catalogue (the user's languages): called with each word of an
  // argument, as it stands, to note in `match` (rank.h) what it matches there, and to add to
  // `meant` the emoji it means as a key named by the arguments does (tier 2); with `typos`, the
  // words at one edit from it instead. And whether an emoji's name there, cut into words and
  // folded, is the phrase (the folded words, one space between).
  void (*moreWords)(void *context, std::string_view word, bool typos, WordMatch &match,
                    EmojiSet &meant) = nullptr;
  bool (*moreNamed)(void *context, std::size_t emoji, std::string_view phrase) = nullptr;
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
// them, and gives their count; and where `ranks` is given, each one's rank there: its tier, cost
// and ties as one number, the same for results that the search orders by their position alone.
std::size_t results(const Search &search, std::uint16_t *out, std::uint32_t *ranks = nullptr);
// Whether the results are a phrase's best partial matches: no emoji has every word.
bool isPartial(const Search &search);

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
