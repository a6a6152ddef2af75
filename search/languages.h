#pragma once

#include <cstddef>
#include <string_view>

#include "lang/language.h"
#include "search/search.h"

// The user's languages (lang/language.h) in a search and in the names of its results: what
// -search and the picker share, so that they find and name alike.

// Runs a search, made anew in the tone `tone`, over the arguments that add(context, search) adds,
// with the words of `languages` (null or none: English alone) beside the catalogue's; writes the
// results to `out`, which has room for maxFound, and their count to `count`. A language whose data
// file fails a check in use, during the search or, where `checkNames`, in the names of the results
// (resultName), is as if absent from then on: the search runs again without it, so that nothing
// it gave shows. With `codes` (codemap/codes.h; null: classic's alone), the keys and words of
// their names count as Search::codes says. Gives the search, which stays as it is until the next
// call. Where `ranks` is given, the results' ranks go there too (search.h: results).
const TonedSearch &searchIn(lang::Languages *languages, unsigned tone, bool checkNames,
                            void (*add)(void *context, TonedSearch &search), void *context,
                            Found *out, std::size_t &count, std::uint32_t *ranks = nullptr,
                            const Codes *codes = nullptr);

// The most bytes resultName writes: a language's name and its two tones' names, 255 bytes each,
// with ": " and ", " between.
inline constexpr std::size_t maxResultNameSize = 3 * 255 + 4;

// The name shown for a result, the emoji in its tones (a tone it does not take left out): in the
// first of `languages` (null or none: English alone) that names the emoji, with the tones' names
// there after ": " ("Daumen hoch: mittlere Hautfarbe"), where that language names the tones too;
// else Unicode's name of the toned form (catalogue.h: tonedName, "thumbs up: medium skin tone").
// Written to `out`, which has room for maxResultNameSize bytes, or a view of the catalogue or of a
// data file; either way readable for 32 bytes past its end where `out` has room for 32 more.
//
// The plain case inline, as a listing of every emoji names each so; the rest out of line.
std::string_view resultNameIn(lang::Languages *languages, const Found &result, char *out);
inline std::string_view resultName(lang::Languages *languages, const Found &result, char *out) {
  if (result.first == 0 && (languages == nullptr || languages->count == 0))
    return emojiName(result.emoji);
  return resultNameIn(languages, result, out);
}
