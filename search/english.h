#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// English morphology for the search's words (folded, as fold.h gives them): the inflections that
// make two words forms of one.

namespace english {

// What stem() folded away: an ending (s, es, ies, ed, ied, ing; `verb` for the last three), and
// whether the word it leaves ended in e: no (0), yes (1) or either ("smiling": "smile" or "smil").
inline constexpr std::uint8_t eEither = 2;
struct Ending {
  bool suffixed = false, verb = false;
  std::uint8_t e = 0;
};
// No ending is longer than this ("cutting" is "cut").
inline constexpr std::size_t maxEndingSize = 4;

// The word with an English inflection folded away, into `out` (room for the word), and its size:
// plural -s, -es, -ies, past -ed and -ied, -ing; then a final e dropped and a final y after a
// consonant made i, so that "smile", "smiles", "smiled" and "smiling" share "smil". A word of
// anything but the letters a to z stays as it is. search/generate's stem() is the same, rule for
// rule. `ending` tells what was folded away, for inflectionOf.
std::size_t stem(std::string_view word, char *out, Ending &ending);

// How two words of one stem are forms of one word: not at all, unless one has an ending and their
// e agrees ("pin" is not "pine", nor "cute" "cutting", nor "hate" "hats"); as plural and singular;
// or through a verb's ending ("party", "partying").
enum class Inflection : std::uint8_t { none, plural, verb };
constexpr Inflection inflectionOf(Ending a, Ending b) {
  if (!(a.suffixed || b.suffixed) || !(a.e == b.e || a.e == eEither || b.e == eEither))
    return Inflection::none;
  return a.verb || b.verb ? Inflection::verb : Inflection::plural;
}

} // namespace english
