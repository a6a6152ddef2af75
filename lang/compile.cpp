// The build-time compiler of the language tables: reads lang/rows/LOCALE.txt and writes the data
// file LOCALE.lang (lang/format.h). Built for the build machine, also in a cross build, since the
// files are the same for every target.
//
// Usage: emoji-lang-compile OUTPUT_DIR ROWS.txt...

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "codemap/codemap.h"
#include "format.h"
#include "search/search.h"
#include "text/emoji.h"
#include "text/fold.h"
#include "text/utf8.h"
#include "text/varint.h"
#include "text/words.h"

namespace {

using namespace lang::format;

[[noreturn]] void fail(const std::string &where, const std::string &what) {
  std::fprintf(stderr, "emoji-lang-compile: %s: %s\n", where.c_str(), what.c_str());
  std::exit(1);
}

std::vector<std::string> split(const std::string &text, const std::string &by) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find(by, at)) != std::string::npos; at = next + by.size())
    out.push_back(text.substr(at, next - at));
  out.push_back(text.substr(at));
  return out;
}

// Words are folded as the search folds a query's (text/fold.h): the same code, so they agree.
std::string folded(std::string_view word) {
  std::string out(maxFoldGrowth * word.size(), '\0');
  out.resize(foldText(word, out.data()));
  return out;
}

std::string lowered(std::string_view word) {
  std::string out;
  for (char c : word)
    out += words::lower(c);
  return out;
}

void putVarint(std::string &out, std::uint32_t value) {
  unsigned char bytes[varint::maxSize];
  out.append(reinterpret_cast<const char *>(bytes), varint::write(value, bytes));
}

void put32(std::string &out, std::size_t at, std::size_t value) {
  write32(reinterpret_cast<unsigned char *>(out.data() + at), static_cast<std::uint32_t>(value));
}

// The English words of each emoji: of its Unicode name and its key names.
std::vector<std::vector<std::string>> englishWords() {
  std::vector<std::vector<std::string>> out(emojiCount);
  for (std::size_t i = 0; i < emojiCount; ++i) {
    auto add = [&](std::string_view word) {
      const std::string folded = lowered(word);
      if (std::find(out[i].begin(), out[i].end(), folded) == out[i].end())
        out[i].push_back(folded);
    };
    words::forEach(emojiName(i), add);
    for (std::uint16_t row : emojiKeys(i))
      words::forEach(entryAt(emojiCodeMap, row).key, add);
  }
  return out;
}

// Each emoji's English words as the search's index has them (search/words.inc): those of its
// names and keywords, and for each English word its emoji.
struct EnglishIndex {
  std::vector<std::vector<std::string>> ofEmoji{emojiCount};
  std::map<std::string, std::vector<std::size_t>> emojiOf;
  EnglishIndex() {
    static const struct {
      std::string_view word, emoji;
    } rows[] = {
#include "search/words.inc"
    };
    for (const auto &row : rows)
      for (const std::string &item : split(std::string(row.emoji), " ")) {
        const std::size_t e = std::stoul(item);
        ofEmoji[e].push_back(std::string(row.word));
        emojiOf[std::string(row.word)].push_back(e);
      }
  }
};

// The emoji that a word of the language means first, where the English words tell: the English
// word that most of the emoji with it as a whole word share (herz: heart), when a key is named so
// and its emoji is one of them (❤️ :heart:). noEmoji where there is none.
template <class Emoji>
std::size_t meantFirst(const Emoji &emoji, const std::vector<std::vector<std::string>> &english) {
  std::map<std::string, std::size_t> shared;
  for (const auto &[position, has] : emoji)
    for (const std::string &word : english[position])
      ++shared[word];
  std::size_t best = noEmoji, bestCount = 0;
  for (const auto &[word, count] : shared) {
    if (count < 2 || 2 * count < emoji.size() || count <= bestCount)
      continue;
    const std::uint16_t named = emojiOfKey(":" + word + ":");
    if (named != noEmoji && emoji.count(named))
      best = named, bestCount = count;
  }
  return best;
}

// How English ranks the emoji of a word of the language, where they tie there: the English word
// that most of them have (two or more; then the one with the fewest other emoji, then the first in
// byte order), searched for in English, gives each its place among the results (0, 1, 2, then
// maxTie: later or not found). Where no English word is had by two of them, none is told apart.
template <class Emoji>
std::map<std::size_t, unsigned> ties(const Emoji &emoji, const EnglishIndex &english) {
  std::map<std::size_t, unsigned> out;
  for (const auto &[position, has] : emoji)
    out[position] = maxTie;
  if (emoji.size() < 2)
    return out;
  std::map<std::string, std::size_t> shared;
  for (const auto &[position, has] : emoji)
    for (const std::string &word : english.ofEmoji[position])
      ++shared[word];
  std::string best;
  std::size_t bestCount = 1, bestSize = 0;
  for (const auto &[word, count] : shared) {
    const std::size_t size = english.emojiOf.at(word).size();
    if (count > bestCount || (count == bestCount && !best.empty() && size < bestSize))
      best = word, bestCount = count, bestSize = size;
  }
  if (best.empty())
    return out;
  static std::map<std::string, std::vector<std::uint16_t>> searched;
  if (!searched.count(best)) {
    static Search search;
    search = Search();
    addArgument(search, best);
    std::vector<std::uint16_t> found(emojiCount);
    found.resize(results(search, found.data()));
    searched[best] = found;
  }
  const std::vector<std::uint16_t> &found = searched[best];
  for (std::size_t k = 0; k < found.size() && k < maxTie; ++k)
    if (out.count(found[k]))
      out[found[k]] = static_cast<unsigned>(k);
  return out;
}

// How many words a name has, as the search cuts them.
std::size_t wordCount(std::string_view text) {
  std::size_t count = 0;
  words::forEach(text, [&](std::string_view) { ++count; });
  return count;
}

// The names of a row's fields that are no emoji: the groups', the labels'.
std::size_t groupAt(const std::string &english) {
  for (std::size_t g = 0; g < groupCount; ++g)
    if (groupName(g) == english)
      return emojiCount + toneNames + g;
  return SIZE_MAX;
}
std::size_t labelAt(const std::string &label) {
  const std::size_t labels = emojiCount + toneNames + groupCount;
  return label == "recent"       ? labels + recentLabel
         : label == "none"       ? labels + noneLabel
         : label == "favourites" ? labels + favouritesLabel
                                 : SIZE_MAX;
}

// A text given a name in the file: printable, of a size its byte holds, given once.
void setName(std::vector<std::string> &names, std::size_t at, const std::string &name,
             const std::string &where) {
  if (name.empty() || name.size() > 255 || !names[at].empty())
    fail(where, "a name that is empty, longer than 255 bytes or given twice");
  // The loader refuses a file with such a name, which would reach the terminal.
  if (!printable(name))
    fail(where, "a name that is not UTF-8 or holds a control character");
  names[at] = name;
}

std::string compile(const std::string &path, const std::string &locale,
                    const std::vector<std::vector<std::string>> &english,
                    const EnglishIndex &englishIndex) {
  std::ifstream in(path);
  if (!in)
    fail(path, "cannot be read");
  std::vector<std::string> names(emojiCount + toneNames + groupCount + labelNames);
  // Each folded word: the emoji that have it, and how closely (Has).
  std::map<std::string, std::map<std::size_t, std::uint8_t>> postings;
  std::vector<std::string> endings;
  auto index = [&](std::string_view word, std::size_t at, Has has, const std::string &where) {
    const std::string key = folded(word);
    if (key.size() > 255)
      fail(where, "a word longer than 255 bytes");
    auto [it, added] = postings[key].emplace(at, has);
    if (!added)
      it->second = std::min<std::uint8_t>(it->second, has);
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#')
      continue;
    const std::string where = path + ":" + std::to_string(number);
    const auto fields = split(line, "\t");
    if (fields.size() != 4)
      fail(where, "not four fields");
    if (fields[0] == "group" || fields[0] == "label") {
      const std::size_t at = fields[0] == "group" ? groupAt(fields[1]) : labelAt(fields[1]);
      if (at == SIZE_MAX)
        fail(where, "no such group or label: " + fields[1]);
      setName(names, at, fields[2], where);
      continue;
    }
    if (fields[0] == "endings") {
      for (const std::string &ending : split(fields[2], " ")) {
        endings.push_back(folded(ending));
        if (endings.back().empty() || endings.back().size() > maxEnding)
          fail(where, "an ending that is empty or longer than " + std::to_string(maxEnding));
      }
      continue;
    }
    if (fields[0] == "word") {
      // The project's own: a word as close as a whole name, a phrase's words as keywords and the
      // phrase typed as one word as a whole name.
      std::string joined;
      const std::size_t count = wordCount(fields[1]);
      for (const std::string &emoji : split(fields[2], " ")) {
        const std::size_t at = findSequence(emoji);
        if (at == noEmoji)
          fail(where, "no emoji of the catalogue: " + emoji);
        joined.clear();
        words::forEach(fields[1], [&](std::string_view word) {
          index(word, at, count == 1 ? wholeName : keyword, where);
          joined += word;
        });
        if (count > 1)
          index(joined, at, wholeName, where);
      }
      continue;
    }
    std::string sequence;
    std::vector<char32_t> points;
    for (const std::string &hex : split(fields[0], " "))
      points.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    for (char32_t c : points) {
      char bytes[utf8::maxSize];
      sequence.append(bytes, utf8::encode(c, bytes));
    }
    if (sequence != fields[1])
      fail(where, "the code points are not the emoji");
    std::size_t at;
    if (points.size() == 1 && isSkinTone(points[0])) {
      at = emojiCount + (points[0] - firstSkinTone);
    } else {
      at = findSequence(sequence);
      if (at == noEmoji)
        fail(where, "no emoji of the catalogue");
    }
    const std::string &name = fields[2];
    setName(names, at, name, where);
    if (at >= emojiCount)
      continue; // a skin tone's name only completes the name of a toned emoji
    const std::size_t count = wordCount(name);
    words::forEach(name, [&](std::string_view word) {
      index(word, at, count == 1 ? wholeName : count <= 3 ? shortName : longName, where);
    });
    if (!fields[3].empty())
      for (const std::string &keyword : split(fields[3], " | "))
        words::forEach(keyword,
                       [&](std::string_view word) { index(word, at, Has::keyword, where); });
  }
  std::sort(endings.begin(), endings.end());
  endings.erase(std::unique(endings.begin(), endings.end()), endings.end());

  std::string file(headerSize, '\0');
  std::memcpy(file.data(), kind.magic, sizeof kind.magic);
  put32(file, versionAt, kind.version);
  put32(file, wordCountAt, postings.size());
  if (locale.empty() || locale.size() > localeRoom)
    fail(path, "a locale name that is empty or longer than the header's room for it");
  std::memcpy(file.data() + localeAt, locale.data(), locale.size());
  put32(file, nameSizesAt, file.size());
  for (const std::string &name : names)
    file += static_cast<char>(name.size());
  put32(file, nameStartsAt, file.size());
  const std::size_t nameStarts = file.size();
  file.resize(file.size() + 4 * ((names.size() + nameBlock - 1) / nameBlock));
  put32(file, wordStartsAt, file.size());
  const std::size_t wordStarts = file.size();
  file.resize(file.size() + 4 * ((postings.size() + wordBlock - 1) / wordBlock));
  put32(file, nameTextAt, file.size());
  const std::size_t nameText = file.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i % nameBlock == 0)
      put32(file, nameStarts + 4 * (i / nameBlock), file.size() - nameText);
    file += names[i];
  }
  put32(file, wordsAt, file.size());
  const std::size_t words = file.size();
  std::size_t k = 0;
  for (const auto &[word, emoji] : postings) {
    if (k % wordBlock == 0)
      put32(file, wordStarts + 4 * (k / wordBlock), file.size() - words);
    ++k;
    std::string list;
    std::size_t next = 0;
    const std::size_t first = meantFirst(emoji, english);
    const auto tie = ties(emoji, englishIndex);
    for (const auto &[position, has] : emoji) {
      putVarint(list, static_cast<std::uint32_t>((position - next) << 5 | tie.at(position) << 3 |
                                                 (position == first) << 2 | has));
      next = position + 1;
    }
    file += static_cast<char>(word.size());
    file += word;
    putVarint(file, static_cast<std::uint32_t>(list.size()));
    file += list;
  }
  put32(file, wordsEndAt, file.size());
  put32(file, endingsAt, file.size());
  if (!endings.empty()) {
    std::string table(2 + 2 * endings.size(), '\0'), text;
    auto put16 = [&](std::size_t at, std::size_t value) {
      if (value > 0xFFFF)
        fail(path, "too many endings");
      table[at] = static_cast<char>(value), table[at + 1] = static_cast<char>(value >> 8);
    };
    put16(0, endings.size());
    for (std::size_t e = 0; e < endings.size(); ++e) {
      put16(2 + 2 * e, table.size() + text.size());
      text += static_cast<char>(endings[e].size());
      text += endings[e];
    }
    file += table + text;
  }
  put32(file, endingsEndAt, file.size());
  file.resize((file.size() + namePadding + 7) / 8 * 8);
  if (file.size() > maxSize)
    fail(path, "larger than a data file may be");
  datafile::seal(reinterpret_cast<unsigned char *>(file.data()), file.size());
  return file;
}

} // namespace

int main(int argc, char *argv[]) {
  if (argc < 2)
    fail("usage", "emoji-lang-compile OUTPUT_DIR ROWS.txt...");
  const auto english = englishWords();
  const EnglishIndex englishIndex;
  for (int i = 2; i < argc; ++i) {
    std::string locale = argv[i];
    locale = locale.substr(locale.rfind('/') + 1);
    locale = locale.substr(0, locale.rfind('.'));
    const std::string out = std::string(argv[1]) + "/" + locale + ".lang";
    const std::string file = compile(argv[i], locale, english, englishIndex);
    std::ofstream stream(out, std::ios::binary);
    if (!stream.write(file.data(), static_cast<std::streamsize>(file.size())) || !stream.flush())
      fail(out, "cannot be written");
  }
}
