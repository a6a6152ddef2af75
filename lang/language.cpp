#include "language.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
  if (size < headerSize || size > maxSize || size % 8 != 0 || std::memcmp(d, magic, 8) != 0 ||
      read32(d + versionAt) != version || read32(d + sizeAt) != size ||
      read32(d + emojiCountAt) != emojiCount || checksum(d, size) != read64(d + checksumAt))
    return false;
  // A file of another language under this one's name (a copy of fr.lang as de.lang) is refused.
  if (locale.size() > localeRoom || std::memcmp(d + localeAt, locale.data(), locale.size()) != 0)
    return false;
  for (std::size_t i = locale.size(); i < localeRoom; ++i)
    if (d[localeAt + i] != 0)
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

namespace {

// Opens and checks the data file of the locale in the directory that the first `at` bytes of path
// (PATH_MAX of them) name, followed by subdir.
bool openIn(char *path, std::size_t at, std::string_view subdir, std::string_view locale,
            Language &language) {
  if (at + subdir.size() + locale.size() + 6 > 4096)
    return false;
  std::memcpy(path + at, subdir.data(), subdir.size());
  std::memcpy(path + at + subdir.size(), locale.data(), locale.size());
  std::memcpy(path + at + subdir.size() + locale.size(), ".lang", 6);
  // Without waiting: a FIFO or a device put in the file's place would block a plain open, and is
  // refused once open.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return false;
  // A copy, not a mapping: a file rewritten in place while mapped would end the process (SIGBUS)
  // where it shrank, while a copy is checked once and then stays as it was checked. A file that
  // changes while it is read fails the checks, or passes them whole.
  struct stat info;
  void *copy = MAP_FAILED;
  std::size_t size = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::uint64_t>(info.st_size) <= maxSize) {
    size = static_cast<std::size_t>(info.st_size);
    copy = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  auto *bytes = static_cast<unsigned char *>(copy);
  bool whole = copy != MAP_FAILED;
  for (std::size_t got = 0; whole && got < size;) {
    const ssize_t part = pread(fd, bytes + got, size - got, static_cast<off_t>(got));
    whole = part > 0;
    got += whole ? static_cast<std::size_t>(part) : 0;
  }
  ::close(fd);
  if (whole && fromMemory(bytes, size, locale, language))
    return true;
  if (copy != MAP_FAILED)
    munmap(copy, size);
  return false;
}

} // namespace

bool open(std::string_view locale, Language &language, const char *dir) {
  // Off the stack: the tool runs within a 16 KiB stack limit (ulimit -s 16).
  static char path[4096];
  if (dir) {
    const std::size_t at = std::strlen(dir);
    if (at + 1 > sizeof path)
      return false;
    std::memcpy(path, dir, at);
    path[at] = '/';
    return openIn(path, at + 1, "", locale, language);
  }
  const ssize_t got = readlink("/proc/self/exe", path, sizeof path);
  if (got <= 0 || static_cast<std::size_t>(got) >= sizeof path)
    return false;
  std::size_t at = static_cast<std::size_t>(got);
  while (at > 0 && path[at - 1] != '/')
    --at;
  // The installed layout first, then a build tree's.
  return openIn(path, at, "../share/emoji/", locale, language) ||
         openIn(path, at, "share/emoji/", locale, language);
}

void close(Language &language) {
  munmap(const_cast<unsigned char *>(language.data), language.size);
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
