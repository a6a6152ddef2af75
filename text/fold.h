#pragma once

#include <cstddef>
#include <string_view>

// The folding of letters that the search applies to its words and to every query, and the
// language data files to theirs, so that a word matches however its letters are cased or
// accented. From Unicode's UnicodeData.txt and CaseFolding.txt, version 17.0, by search/generate
// (text/fold.inc; text/fold.py folds alike for generators):
//   - case is folded, by CaseFolding.txt's full folding (statuses C and F): "Åland" = "åland";
//   - a Latin or Greek letter loses its accents: it becomes its canonical decomposition (a Latin
//     ligature or full-width letter its compatibility one) without the nonspacing marks:
//     "café" = "cafe", "ά" = "α", "ǅ" = "dz", "ﬁ" = "fi";
//   - a Latin or Greek letter that Unicode does not decompose folds as people type it: one that
//     Unicode names "X WITH ..." as X ("ø" = "o", "ł" = "l", "đ" = "d"), a ligature or a
//     letter with a two-letter name as its letters ("œ" = "oe", "æ" = "ae"), a dotless letter
//     as the letter ("ı" = "i"); "ß" = "ss" by its case folding;
//   - Cyrillic keeps its letters ("й" is not "и"), except that "ё" = "е";
//   - a combining mark of U+0300..U+036F, typed apart from its letter, is dropped, except after
//     a Cyrillic letter;
//   - every other code point, and every byte that is not part of well-formed UTF-8, stays.

// Folding never makes a text more than this many times longer, in bytes.
inline constexpr std::size_t maxFoldGrowth = 2;

// Writes `text` folded to `out`, which has room for maxFoldGrowth * text.size() bytes, and gives
// the folded size. Folding a folded text changes nothing.
std::size_t foldText(std::string_view text, char *out);

// The fold of the code point c on its own (not after a Cyrillic letter): writes at most 8 bytes of
// UTF-8 to `out` and gives their count (0 for a dropped mark).
std::size_t foldCodePoint(char32_t c, char *out);
