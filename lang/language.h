#pragma once

#include <cstddef>
#include <string_view>

#include "catalogue/catalogue.h"

// The user's languages beside English: CLDR's names and keywords of the emoji, one data file a
// language (lang/format.h), made at build time from the tables in lang/rows/ and installed in
// share/emoji/ beside the executable's bin/. English is compiled in and needs no file.
//
// A language's words are those of its names and keywords, cut and folded as the search cuts and
// folds a query (text/words.h, text/fold.h), by the same code at build time: in scripts
// with letter case (Latin, Greek, Cyrillic, Armenian, Cherokee, ...) case is folded, and Latin and
// Greek lose their accents; scripts without case (Arabic, Hebrew, the Indic ones, Ethiopic, ...)
// keep their letters. Scripts that write no spaces between words (Chinese, Japanese, Thai, Lao,
// Khmer, Myanmar) are not segmented: a keyword there is a short phrase, kept whole as one word, and
// a query word matches every word that it begins, as in every script.
//
// A data file is untrusted input. Opening it never waits (a FIFO or a device in its place is
// refused), reads it whole into memory of its own, and checks the copy: its magic number, version,
// size, emoji count, checksum, locale and where its sections lie; every offset read from it later
// is checked before use, and every name before it is given (well-formed UTF-8 without control
// characters: text/utf8.h). A file that fails a check when opened is not opened; one that fails a
// check in use is marked failed and from then on gives no name and no word, as if it were absent.

namespace lang {

struct Language {
  const unsigned char *data = nullptr; // null: English, which has every name and needs no file
  std::size_t size = 0;
  bool failed = false;
};

// The user's languages, in the order they were asked for.
inline constexpr std::size_t maxLanguages = 8;
struct Languages {
  Language list[maxLanguages];
  std::size_t count = 0;
  bool newlyFailed = false; // a language failed a check in use (failedInUse)
};

// Takes a memory image of the data file of `locale` ("de") as a language, or fails its checks,
// the file's own locale among them: false.
bool fromMemory(const unsigned char *data, std::size_t size, std::string_view locale,
                Language &language);

// Opens the data file of a CLDR locale name ("de", "zh_Hant") from the executable's share/emoji/
// (`<dir of /proc/self/exe>/../share/emoji/NAME.lang`, then, for a build tree, the executable's own
// share/emoji/), or from `dir` where given. False when no such file opens and passes the checks.
bool open(std::string_view locale, Language &language, const char *dir = nullptr);

// Gives back the memory of a language that open() opened.
void close(Language &language);

// The name of emoji i (i < emojiCount; emojiCount + t - 1 for skin tone t's own name) in the first
// of the languages that names it: empty where none does before English or the end of the list.
std::string_view name(Languages &languages, std::size_t i);

// Adds, of every language, to `begin` the emoji that have a word beginning with `word` (folded as
// text/fold.h says, as the files' words are); to `equal` those that have it as a whole word; to
// `equalInNames` those of them whose names hold it; and to `meant` the emoji that the word, whole,
// means first: the one whose English key is the English word that most of the emoji with this
// word share (herz: ❤️, whose key is :heart:), where there is one.
void matchWord(Languages &languages, std::string_view word, EmojiSet &begin, EmojiSet &equal,
               EmojiSet &equalInNames, EmojiSet &meant);

// Whether any language has failed a check in use since the last call; clears the mark.
bool failedInUse(Languages &languages);

} // namespace lang
