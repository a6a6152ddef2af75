#include "language.h"

#include <cstring>

#include "format.h"
#include "text/fold.h"
#include "text/utf8.h"
#include "text/varint.h"

namespace lang {
namespace {

using namespace format;

constexpr std::size_t nameCount = emojiCount + toneNames;

// The sections, from the header; only in use once fromMemory has checked them.
struct Sections {
  std::uint32_t wordCount, nameSizes, nameStarts, wordStarts, nameText, words, wordsEnd;
};

Sections sections(const Language &language) {
  const unsigned char *d = language.data;
  return {read32(d + wordCountAt),  read32(d + nameSizesAt), read32(d + nameStartsAt),
          read32(d + wordStartsAt), read32(d + nameTextAt),  read32(d + wordsAt),
          read32(d + wordsEndAt)};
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

// What matchWord adds to.
struct Matches {
  EmojiSet &begin, &equal, &equalInNames, &meant;
};

// One language's part of matchWord; false when a check failed.
bool matchIn(const Language &language, std::string_view word, const Matches &matches) {
  const Sections s = sections(language);
  const unsigned char *d = language.data;
  const std::size_t blocks = (s.wordCount + wordBlock - 1) / wordBlock;
  auto wordAt = [&](std::uint64_t at, std::string_view &text) {
    if (at >= s.wordsEnd || d[at] > s.wordsEnd - at - 1)
      return false;
    text = {reinterpret_cast<const char *>(d + at + 1), d[at]};
    return true;
  };
  auto below = [](std::string_view a, std::string_view b) {
    const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return order < 0 || (order == 0 && a.size() < b.size());
  };
  // The last block whose first word is below `word`: the first word that begins with it is there
  // or at the start of the next one.
  std::size_t low = 0, high = blocks;
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    std::string_view first;
    if (!wordAt(std::uint64_t{s.words} + read32(d + s.wordStarts + 4 * mid), first))
      return false;
    (below(first, word) ? low : high) = mid;
  }
  if (blocks == 0)
    return true;
  const std::uint64_t start = std::uint64_t{s.words} + read32(d + s.wordStarts + 4 * low);
  if (start >= s.wordsEnd)
    return false;
  std::size_t at = static_cast<std::size_t>(start);
  for (std::size_t k = low * wordBlock; k < s.wordCount; ++k) {
    std::string_view text;
    std::uint32_t size;
    if (!wordAt(at, text))
      return false;
    at += 1 + text.size();
    if (!varint::readChecked(d, at, s.wordsEnd, size) || size > s.wordsEnd - at)
      return false;
    const std::size_t end = at + size;
    if (!text.starts_with(word)) {
      if (!below(text, word))
        return true; // past every word that begins so
      at = end;
      continue;
    }
    const bool equal = text.size() == word.size();
    for (std::size_t emoji = 0, first = true; at < end; first = false) {
      std::uint32_t posting;
      if (!varint::readChecked(d, at, end, posting))
        return false;
      emoji += (posting >> 2) + !first;
      if (emoji >= emojiCount)
        return false;
      matches.begin.add(emoji);
      if (equal)
        matches.equal.add(emoji);
      if (equal && (posting & 1))
        matches.equalInNames.add(emoji);
      if (equal && (posting & 2))
        matches.meant.add(emoji);
    }
  }
  return true;
}

} // namespace

bool fromMemory(const unsigned char *d, std::size_t size, std::string_view locale,
                Language &language) {
  if (!datafile::checked(d, size, kind, locale))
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
      std::uint64_t{s.wordsEnd} + namePadding > size)
    return false;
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

void matchWord(Languages &languages, std::string_view word, EmojiSet &begin, EmojiSet &equal,
               EmojiSet &equalInNames, EmojiSet &meant) {
  // Folded as the files' words are, whatever the caller has done already: folding is idempotent.
  char folded[maxFoldGrowth * 255];
  if (word.size() > 255)
    return;
  word = {folded, foldText(word, folded)};
  for (std::size_t k = 0; k < languages.count; ++k) {
    Language &language = languages.list[k];
    if (language.data && !language.failed &&
        !matchIn(language, word, {begin, equal, equalInNames, meant}))
      fail(languages, language);
  }
}

bool failedInUse(Languages &languages) {
  const bool failed = languages.newlyFailed;
  languages.newlyFailed = false;
  return failed;
}

} // namespace lang
