#include "aliases.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "catalogue/catalogue.h"
#include "datafile/datafile.h"

namespace aliases {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Memory for `count` records, from the system: a file may hold many lines, and none are kept
// between runs. Null where there is none.
template <class T> T *room(std::size_t count) {
  void *at =
      mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return at == MAP_FAILED ? nullptr : static_cast<T *>(at);
}

// Sorts by `below`: a heap sort, in a few instructions and no memory, whatever the order given.
template <class T, class Below> void sortBy(T *items, std::size_t count, Below below) {
  const auto sift = [&](std::size_t at, std::size_t end) {
    for (std::size_t child; (child = 2 * at + 1) < end; at = child) {
      child += child + 1 < end && below(items[child], items[child + 1]);
      if (!below(items[at], items[child]))
        return;
      std::swap(items[at], items[child]);
    }
  };
  for (std::size_t at = count / 2; at-- > 0;)
    sift(at, count);
  for (std::size_t end = count; end-- > 1;) {
    std::swap(items[0], items[end]);
    sift(0, end);
  }
}

// The emoji of the catalogue that `text` is, in its tones, U+FE0F aside: false where it is none.
bool emojiOf(std::string_view text, sets::Meaning &meaning) {
  unsigned first = 0, second = 0;
  std::uint16_t emoji = findSequence(text);
  if (emoji == noEmoji)
    emoji = findToned(text, first, second);
  if (emoji == noEmoji)
    return false;
  meaning = {emoji, static_cast<std::uint8_t>(first),
             static_cast<std::uint8_t>(second == first ? 0 : second)};
  return true;
}

// A :name: of a set: the name, or empty where the text is none.
std::string_view codeName(std::string_view text) {
  if (text.size() < 3 || text.front() != ':' || text.back() != ':')
    return {};
  return {text.data() + 1, text.size() - 2};
}

} // namespace

std::string_view reasonText(Reason reason) {
  switch (reason) {
  case Reason::badName:
    return "a name of other bytes than a-z, 0-9, _, + and -";
  case Reason::longName:
    return "a name over 64 bytes";
  case Reason::noEmoji:
    return "no emoji after the name";
  case Reason::moreText:
    return "more than an emoji after the name";
  case Reason::notEmoji:
    return "no emoji of the catalogue after the name";
  case Reason::unknown:
    return "a :name: of no set";
  case Reason::ofAlias:
    return "an alias of an alias";
  case Reason::givenTwice:
    return "a name that an earlier line has";
  }
  return {};
}

Aliases fromText(std::string_view text, Resolve resolve, void *context) {
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  // The lines shaped as aliases, a name and a word after it, before their words are looked up.
  struct Shaped {
    std::string_view name, value;
    std::uint32_t line;
  };
  Shaped *shaped = room<Shaped>(lines);
  Alias *list = room<Alias>(lines);
  LeftOut *leftOut = room<LeftOut>(lines);
  if (!shaped || !list || !leftOut)
    return {};
  std::size_t shapedCount = 0, leftOutCount = 0;
  const auto leave = [&](std::uint32_t line, Reason reason) {
    leftOut[leftOutCount++] = {line, reason};
  };
  for (std::uint32_t number = 1; !text.empty(); ++number) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line(text.data(), end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // The line's words, up to a comment; three say that it holds more than an alias.
    std::string_view words[3];
    std::size_t found = 0;
    while (found < 3) {
      while (!line.empty() && isSpace(line.front()))
        line.remove_prefix(1);
      std::size_t size = 0;
      while (size < line.size() && !isSpace(line[size]))
        ++size;
      const std::string_view word(line.data(), size);
      // A keycap # is an emoji, not a comment.
      if (word.empty() ||
          (word[0] == '#' && !word.starts_with("#\uFE0F") && !word.starts_with("#\u20E3")))
        break;
      words[found++] = word;
      line.remove_prefix(size);
    }
    const std::string_view name = words[0];
    if (found == 0)
      continue;
    if (!sets::isName({name.data(), std::min(name.size(), sets::maxNameSize)}))
      leave(number, Reason::badName);
    else if (name.size() > maxAliasSize)
      leave(number, Reason::longName);
    else if (found == 1)
      leave(number, Reason::noEmoji);
    else if (found == 3)
      leave(number, Reason::moreText);
    else
      shaped[shapedCount++] = {name, words[1], number};
  }
  // By name, each name's lines in their order: a :name: of the file is found among them, and the
  // first good line of a name holds.
  sortBy(shaped, shapedCount, [](const Shaped &a, const Shaped &b) {
    return a.name < b.name || (a.name == b.name && a.line < b.line);
  });
  const auto isAlias = [&](std::string_view name) {
    const Shaped *at =
        std::lower_bound(shaped, shaped + shapedCount, name,
                         [](const Shaped &a, std::string_view b) { return a.name < b; });
    return at != shaped + shapedCount && at->name == name;
  };
  std::size_t count = 0;
  // What a value means, kept for the next line that has the same: a file of many lines mostly
  // repeats its values, and looking one up takes a walk over the catalogue.
  std::string_view value;
  sets::Meaning meaning{noEmoji};
  bool good = false;
  Reason reason = Reason::notEmoji;
  for (std::size_t i = 0; i < shapedCount; ++i) {
    const Shaped &line = shaped[i];
    if (i == 0 || line.value != value) {
      value = line.value;
      const std::string_view code = codeName(value);
      meaning = {noEmoji};
      reason = code.empty() && !emojiOf(value, meaning) ? Reason::notEmoji
               : !code.empty() && isAlias(code)         ? Reason::ofAlias
               : !code.empty() && !(sets::isName(code) && resolve(context, code, meaning))
                   ? Reason::unknown
                   : Reason::givenTwice;
      good = reason == Reason::givenTwice;
    }
    if (!good)
      leave(line.line, reason);
    else if (count > 0 && list[count - 1].name == line.name)
      leave(line.line, Reason::givenTwice);
    else
      list[count++] = {line.name, meaning, line.line};
  }
  sortBy(leftOut, leftOutCount, [](const LeftOut &a, const LeftOut &b) { return a.line < b.line; });
  munmap(shaped, lines * sizeof(Shaped));
  std::uint64_t *byLine = room<std::uint64_t>(count + 1);
  if (!byLine)
    return {};
  for (std::size_t i = 0; i < count; ++i)
    byLine[i] = std::uint64_t{list[i].line} << 32 | i;
  sortBy(byLine, count, [](std::uint64_t a, std::uint64_t b) { return a < b; });
  return {list, count, byLine, leftOut, leftOutCount};
}

Aliases read(const char *config, const char *home, Resolve resolve, void *context) {
  // Only an absolute path: a relative one would name a file wherever the tool happens to run.
  const bool fromConfig = config && config[0] == '/';
  const std::string_view base = fromConfig ? config : home && home[0] == '/' ? home : "";
  const std::string_view rest = fromConfig ? "/emoji/aliases" : "/.config/emoji/aliases";
  // Off the stack: the tool runs within a 16 KiB stack limit (ulimit -s 16).
  static char path[4096];
  if (base.empty() || base.size() + rest.size() >= sizeof path)
    return {};
  std::memcpy(path, base.data(), base.size());
  std::memcpy(path + base.size(), rest.data(), rest.size());
  path[base.size() + rest.size()] = '\0';
  datafile::File file;
  if (!datafile::readFile(path, fileRoom, file))
    return {};
  return fromText({reinterpret_cast<const char *>(file.data), file.size}, resolve, context);
}

const Alias *find(const Aliases &aliases, std::string_view name) {
  const Alias *end = aliases.list + aliases.count;
  const Alias *at = std::lower_bound(aliases.list, end, name,
                                     [](const Alias &a, std::string_view b) { return a.name < b; });
  return at != end && at->name == name ? at : nullptr;
}

} // namespace aliases
