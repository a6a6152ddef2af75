#include "language.h"

#include <cstring>

#include "format.h"
#include "text/fold.h"
#include "text/utf8.h"
#include "text/varint.h"
#include "text/words.h"

namespace lang {
namespace {

using namespace format;

constexpr std::size_t nameCount = emojiCount + toneNames + groupCount + labelNames;

// The sections, from the header; only in use once fromMemory has checked them.
struct Sections {
  std::uint32_t wordCount, nameSizes, nameStarts, wordStarts, nameText, words, wordsEnd, endings,
      endingsEnd;
};

Sections sections(const Language &language) {
  const unsigned char *d = language.data;
  return {read32(d + wordCountAt),  read32(d + nameSizesAt), read32(d + nameStartsAt),
          read32(d + wordStartsAt), read32(d + nameTextAt),  read32(d + wordsAt),
          read32(d + wordsEndAt),   read32(d + endingsAt),   read32(d + endingsEndAt)};
}

bool fail(Languages &languages, Language &language) {
  language.failed = true;
  languages.newlyFailed = true;
  return false;
}

// The name of `i` in one language: empty where it has none, null data where a check failed.
std::string_view nameIn(const Language &language, std::size_t i, bool &ok) {
  const Sections s = sections(language);
  const unsigned char *d = language.data;
  const std::size_t block = i / nameBlock * nameBlock;
  std::uint64_t at = std::uint64_t{s.nameText} + read32(d + s.nameStarts + 4 * (i / nameBlock));
  for (std::size_t k = block; k < i; ++k)
    at += d[s.nameSizes + k];
  const std::size_t size = d[s.nameSizes + i];
  ok = at + size <= s.words && printable({reinterpret_cast<const char *>(d + at), size});
  return ok ? std::string_view(reinterpret_cast<const char *>(d + at), size) : std::string_view();
}

// The endings section: a 16-bit count, a 16-bit offset (from the section's start) per ending,
// then the endings, each its size (a byte) and its bytes. Checked when the file was opened: every
// ending lies inside the section, and they are in ascending order.
std::size_t endingCount(const unsigned char *d, const Sections &s) {
  return s.endings == s.endingsEnd ? 0 : read16(d + s.endings);
}

// Whether `text` is one of the language's endings, or empty.
bool isEnding(const unsigned char *d, const Sections &s, std::string_view text) {
  if (text.empty())
    return true;
  std::size_t low = 0, high = endingCount(d, s);
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    const std::size_t at = s.endings + read16(d + s.endings + 2 + 2 * mid);
    const std::string_view here(reinterpret_cast<const char *>(d + at + 1), d[at]);
    const int order = std::memcmp(here.data(), text.data(), std::min(here.size(), text.size()));
    if (order == 0 && here.size() == text.size())
      return true;
    if (order < 0 || (order == 0 && here.size() < text.size()))
      low = mid + 1;
    else
      high = mid;
  }
  return false;
}

// The lengths at which `word` may be cut into a stem and an ending of the language (its own
// length, for no ending, among them), up to maxCuts of them, shortest first; their count.
constexpr std::size_t maxCuts = maxEnding + 1;
std::size_t cutsOf(const unsigned char *d, const Sections &s, std::string_view word,
                   std::size_t *cuts) {
  std::size_t count = 0;
  if (endingCount(d, s) == 0 || words::letters(word) < minStemLetters)
    return 0;
  for (std::size_t at = word.size() > maxEnding ? word.size() - maxEnding : 0; at <= word.size();
       ++at)
    if ((at == word.size() || (static_cast<unsigned char>(word[at]) & 0xC0) != 0x80) &&
        words::letters(words::part(word, 0, at)) >= minStemLetters &&
        isEnding(d, s, words::from(word, at)))
      cuts[count++] = at;
  return count;
}

// A word's record at `at` in the word section: its text, and where its postings lie.
struct Record {
  std::string_view text;
  std::size_t postings, end;
};
bool recordAt(const unsigned char *d, const Sections &s, std::size_t at, Record &record) {
  if (at >= s.wordsEnd || d[at] > s.wordsEnd - at - 1)
    return false;
  record.text = {reinterpret_cast<const char *>(d + at + 1), d[at]};
  at += 1 + record.text.size();
  std::uint32_t size;
  if (!varint::readChecked(d, at, s.wordsEnd, size) || size > s.wordsEnd - at)
    return false;
  record.postings = at;
  record.end = at + size;
  return true;
}

// Reads a word's postings: calls visit(emoji, posting) for each; false when a check failed.
template <class Visit>
bool readPostings(const unsigned char *d, const Record &record, Visit visit) {
  std::size_t at = record.postings;
  for (std::size_t emoji = 0, first = true; at < record.end; first = false) {
    std::uint32_t posting;
    if (!varint::readChecked(d, at, record.end, posting))
      return false;
    emoji += (posting >> 5) + !first;
    if (emoji >= emojiCount)
      return false;
    visit(emoji, posting);
  }
  return true;
}

void tell(Matches &matches, std::size_t emoji, std::uint32_t posting, bool inflected) {
  if (matches.hit)
    matches.hit(matches.context, {emoji, static_cast<Has>(posting & 3), inflected,
                                  static_cast<unsigned>(posting >> 3 & maxTie)});
}

// One language's part of matchWord; false when a check failed.
bool matchIn(const Language &language, std::string_view word, Matches &matches) {
  const Sections s = sections(language);
  const unsigned char *d = language.data;
  const std::size_t blocks = (s.wordCount + wordBlock - 1) / wordBlock;
  auto below = [](std::string_view a, std::string_view b) {
    const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return order < 0 || (order == 0 && a.size() < b.size());
  };
  // The words read: those that begin with the shortest stem that the word may be cut to, or with
  // the word itself.
  std::size_t cuts[maxCuts];
  const std::size_t cutCount = cutsOf(d, s, word, cuts);
  const std::string_view from = cutCount ? words::part(word, 0, cuts[0]) : word;
  // The last block whose first word is below `from`: the first word that begins with it is there
  // or at the start of the next one.
  std::size_t low = 0, high = blocks;
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    Record first;
    if (!recordAt(d, s, std::uint64_t{s.words} + read32(d + s.wordStarts + 4 * mid), first))
      return false;
    (below(first.text, from) ? low : high) = mid;
  }
  if (blocks == 0)
    return true;
  std::size_t at = std::uint64_t{s.words} + read32(d + s.wordStarts + 4 * low);
  for (std::size_t k = low * wordBlock; k < s.wordCount; ++k) {
    Record record;
    if (!recordAt(d, s, at, record))
      return false;
    at = record.end;
    const std::string_view text = record.text;
    if (!text.starts_with(from)) {
      if (!below(text, from))
        return true; // past every word that begins so
      continue;
    }
    const bool begins = text.starts_with(word), equal = begins && text.size() == word.size();
    // A form of the word: the two share a stem that each is, or ends with an ending after.
    bool inflected = false;
    for (std::size_t c = 0; !equal && !inflected && c < cutCount; ++c)
      inflected = text.size() >= cuts[c] &&
                  words::part(text, 0, cuts[c]) == words::part(word, 0, cuts[c]) &&
                  isEnding(d, s, words::from(text, cuts[c]));
    if (!begins && !inflected)
      continue;
    if (!readPostings(d, record, [&](std::size_t emoji, std::uint32_t posting) {
          if (begins)
            matches.begin.add(emoji);
          if (equal && (posting & 4))
            matches.meant.add(emoji);
          if (equal || inflected)
            tell(matches, emoji, posting, inflected);
        }))
      return false;
  }
  return true;
}

// One language's part of matchTypos: every word, a pass.
bool typosIn(const Language &language, std::string_view word, Matches &matches) {
  const Sections s = sections(language);
  const unsigned char *d = language.data;
  std::size_t at = s.words;
  const std::size_t size = words::letters(word);
  for (std::size_t k = 0; k < s.wordCount; ++k) {
    Record record;
    if (!recordAt(d, s, at, record))
      return false;
    at = record.end;
    const std::size_t here = words::letters(record.text);
    if (here + 1 < size || here > size + 1 || !words::oneEdit(word, record.text))
      continue;
    if (!readPostings(d, record, [&](std::size_t emoji, std::uint32_t posting) {
          tell(matches, emoji, posting, false);
        }))
      return false;
  }
  return true;
}

} // namespace

bool fromMemory(const unsigned char *d, std::size_t size, std::string_view locale,
                Language &language) {
  // The endings' offsets follow the common header.
  if (!datafile::checked(d, size, kind, locale) || size < headerSize)
    return false;
  language = {d, size, false};
  const Sections s = sections(language);
  // The sections in their order, each wholly inside the file: the fixed-size ones by their sizes,
  // the two of variable size by where the next begins.
  const std::uint64_t nameStartsSize = 4 * ((nameCount + nameBlock - 1) / nameBlock);
  const std::uint64_t wordStartsSize =
      4 * ((std::uint64_t{s.wordCount} + wordBlock - 1) / wordBlock);
  if (s.nameSizes != headerSize || s.nameStarts != s.nameSizes + nameCount ||
      s.wordStarts != s.nameStarts + nameStartsSize ||
      s.nameText != s.wordStarts + wordStartsSize || s.words < s.nameText || s.wordsEnd < s.words ||
      s.endings != s.wordsEnd || s.endingsEnd < s.endings ||
      std::uint64_t{s.endingsEnd} + namePadding > size)
    return false;
  // The endings: each of 1 to maxEnding bytes, inside the section, in ascending order.
  if (s.endings == s.endingsEnd)
    return true;
  const std::size_t count = s.endingsEnd - s.endings >= 2 ? read16(d + s.endings) : SIZE_MAX;
  if (count > (s.endingsEnd - s.endings - 2) / 2)
    return false;
  std::string_view before;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = s.endings + read16(d + s.endings + 2 + 2 * k);
    if (at < s.endings + 2 + 2 * count || at >= s.endingsEnd || d[at] == 0 || d[at] > maxEnding ||
        d[at] > s.endingsEnd - at - 1)
      return false;
    const std::string_view here(reinterpret_cast<const char *>(d + at + 1), d[at]);
    if (k > 0 && !(before < here))
      return false;
    before = here;
  }
  return true;
}

bool open(std::string_view locale, Language &language, const char *dir) {
  datafile::File file;
  if (!datafile::open(kind, locale, file, dir))
    return false;
  if (fromMemory(file.data, file.size, locale, language))
    return true;
  datafile::close(file);
  return false;
}

void close(Language &language) {
  datafile::File file{language.data, language.size};
  datafile::close(file);
  language = {};
}

std::string_view name(Languages &languages, std::size_t i) {
  for (std::size_t k = 0; k < languages.count; ++k) {
    Language &language = languages.list[k];
    if (!language.data)
      return {};
    if (language.failed)
      continue;
    bool ok;
    const std::string_view found = nameIn(language, i, ok);
    if (!ok)
      fail(languages, language);
    else if (!found.empty())
      return found;
  }
  return {};
}

void matchWord(Languages &languages, std::string_view word, Matches &matches) {
  // Folded as the files' words are, whatever the caller has done already: folding is idempotent.
  char folded[maxFoldGrowth * 255];
  if (word.size() > 255)
    return;
  word = {folded, foldText(word, folded)};
  for (std::size_t k = 0; k < languages.count; ++k) {
    Language &language = languages.list[k];
    if (language.data && !language.failed && !matchIn(language, word, matches))
      fail(languages, language);
  }
}

void matchTypos(Languages &languages, std::string_view word, Matches &matches) {
  char folded[maxFoldGrowth * 255];
  if (word.size() > 255)
    return;
  word = {folded, foldText(word, folded)};
  if (!words::cased(word))
    return;
  for (std::size_t k = 0; k < languages.count; ++k) {
    Language &language = languages.list[k];
    if (language.data && !language.failed && !typosIn(language, word, matches))
      fail(languages, language);
  }
}

bool failedInUse(Languages &languages) {
  const bool failed = languages.newlyFailed;
  languages.newlyFailed = false;
  return failed;
}

} // namespace lang
