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
  return static_cast<T *>(datafile::zeroed(count * sizeof(T)));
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
  // The texts one after another, each ended by a NUL: no table of pointers to relocate.
  const char *text = "\0a name of other bytes than a-z, 0-9, _, + and -\0a name over 64 bytes\0"
                     "no emoji after the name\0more than an emoji after the name\0"
                     "no emoji of the catalogue after the name\0a :name: of no set\0"
                     "an alias of an alias\0a name that an earlier line has";
  for (auto k = static_cast<unsigned>(reason); k > 0; --k)
    text += std::strlen(text) + 1;
  return text;
}

Aliases fromText(std::string_view text, Resolve resolve, void *context) {
  const std::size_t room = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  Line *lines = aliases::room<Line>(room);
  // The lines shaped as aliases, by name, each name's lines in their order; then the good ones.
  std::uint32_t *byName = aliases::room<std::uint32_t>(room);
  Alias *list = aliases::room<Alias>(room);
  if (!lines || !byName || !list)
    return {};
  std::size_t lineCount = 0, shaped = 0;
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
          (word[0] == '#' && (size < 4 || (std::memcmp(word.data() + 1, "\uFE0F", 3) != 0 &&
                                           std::memcmp(word.data() + 1, "\u20E3", 3) != 0))))
        break;
      words[found++] = word;
      line.remove_prefix(size);
    }
    const std::string_view name = words[0];
    if (found == 0)
      continue;
    const Reason reason = !sets::isName({name.data(), std::min(name.size(), sets::maxNameSize)})
                              ? Reason::badName
                          : name.size() > maxAliasSize ? Reason::longName
                          : found == 1                 ? Reason::noEmoji
                          : found == 3                 ? Reason::moreText
                                                       : Reason::kept;
    if (reason == Reason::kept)
      byName[shaped++] = static_cast<std::uint32_t>(lineCount);
    lines[lineCount++] = {name, words[1], number, reason, {noEmoji}};
  }
  // A :name: of the file is found among them, and the first good line of a name holds.
  sortBy(byName, shaped, [&](std::uint32_t a, std::uint32_t b) {
    return lines[a].name < lines[b].name || (lines[a].name == lines[b].name && a < b);
  });
  const auto isAlias = [&](std::string_view name) {
    const std::uint32_t *at =
        std::lower_bound(byName, byName + shaped, name,
                         [&](std::uint32_t a, std::string_view b) { return lines[a].name < b; });
    return at != byName + shaped && lines[*at].name == name;
  };
  std::size_t count = 0;
  // What a value means, kept for the next line that has the same: a file of many lines mostly
  // repeats its values, and looking one up takes a walk over the catalogue.
  std::string_view value;
  sets::Meaning meaning{noEmoji};
  Reason reason = Reason::notEmoji;
  for (std::size_t i = 0; i < shaped; ++i) {
    Line &line = lines[byName[i]];
    if (i == 0 || line.value != value) {
      value = line.value;
      const std::string_view code = codeName(value);
      meaning = {noEmoji};
      reason = code.empty() && !emojiOf(value, meaning) ? Reason::notEmoji
               : !code.empty() && isAlias(code)         ? Reason::ofAlias
               : !code.empty() && !(sets::isName(code) && resolve(context, code, meaning))
                   ? Reason::unknown
                   : Reason::kept;
    }
    line.reason = reason != Reason::kept                           ? reason
                  : count > 0 && list[count - 1].name == line.name ? Reason::givenTwice
                                                                   : Reason::kept;
    line.meaning = meaning;
    if (line.reason == Reason::kept)
      list[count++] = {line.name, meaning};
  }
  munmap(byName, room * sizeof(std::uint32_t));
  return {list, count, lines, lineCount};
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
  // The first alias whose name is not below `name`.
  std::size_t low = 0, high = aliases.count;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    (aliases.list[mid].name < name ? low = mid + 1 : high = mid);
  }
  return low < aliases.count && aliases.list[low].name == name ? &aliases.list[low] : nullptr;
}

} // namespace aliases
