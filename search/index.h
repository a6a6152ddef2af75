#pragma once

#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"
#include "search/english.h"

// The search's index of words (search/generate's words.inc), emoticons and groups, laid out at
// compile time, and its lookups. A lookup says what a word matched, by rank.h's note(): which
// emoji, how each has the word, through which inflection; the ranking says what that costs.

// How an emoji has a word, best first (search/generate's sources). The index holds the first four;
// the last two come from the groups and the words' beginnings. `both` is emojilib's first keyword,
// a word of a key name, or a keyword of both sources.
enum Source : std::uint8_t { whole, name, both, other, group, prefix };

struct WordMatch;

// Notes, of the words that begin with `root` or with `yForm` (empty, or above root), the emoji of
// `word` itself (folded, its stem `root`, its ending `ending`), as their sources give; of those
// whose stem is `root` and that english::inflectionOf makes forms of `word`, through that
// inflection; of the other words that begin with `word`, as prefix.
void lookUpWord(WordMatch &match, std::string_view root, std::string_view yForm,
                std::string_view word, english::Ending ending);
// Notes the emoji of the words at one edit from `word` (words::oneEdit), as their sources give.
void lookUpTypos(WordMatch &match, std::string_view word);
// Notes, as group, the emoji of the groups and subgroups that have a word whose stem is `root`.
void lookUpGroup(WordMatch &match, std::string_view root);
// Whether the argument is an emoticon, ASCII case aside, as it is or with one "-" dropped; adds
// its emoji to `set` where it is.
bool lookUpEmoticon(std::string_view argument, EmojiSet &set);
