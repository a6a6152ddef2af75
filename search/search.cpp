#include "search.h"

#include <algorithm>
#include <bit>

#include "fold.h"
#include "words.h"

namespace {

// How an emoji has a word, best first (search/generate's sources), and how close that is.
// The index holds the first four; the last two come from the groups and the words' beginnings.
// `both` is emojilib's first keyword, a word of a key name, or a keyword of both sources.
enum Source : std::uint8_t { whole, name, both, other, group, prefix };
constexpr unsigned tierOfSource(unsigned source) { return source <= other ? 2 : 3; }
constexpr std::uint8_t closenessOf[] = {0, 3, 4, 6, 9, 11};

// A word and the emoji that have it: "position.source" between single spaces, positions ascending.
struct WordRow {
  std::string_view word, emoji;
};
constexpr WordRow vocabulary[] = {
#include "words.inc"
};
constexpr std::size_t wordCount = std::size(vocabulary);

// A key and a list of numbers (positions, or first-last runs of them).
struct KeyRow {
  std::string_view key, numbers;
};
constexpr KeyRow emoticonRows[] = {
#include "emoticons.inc"
};
constexpr KeyRow groupRows[] = {
#include "groups.inc"
};

// A list of numbers between spaces, read one at a time ('.' separates a position from its source).
struct Numbers {
  std::string_view list;
  std::size_t at = 0;
  constexpr bool done() const { return at >= list.size(); }
  constexpr std::size_t next() {
    std::size_t n = 0;
    for (; at < list.size() && list[at] != ' ' && list[at] != '.'; ++at)
      n = n * 10 + static_cast<std::size_t>(list[at] - '0');
    ++at;
    return n;
  }
};

// Rows of keys, ascending, with their numbers, laid out as offsets into two arrays so that nothing
// needs relocating.
template <std::size_t Rows, std::size_t Keys, std::size_t Numbers_> struct KeyTable {
  std::array<char, Keys> keys{};
  std::array<std::uint16_t, Rows + 1> keyAt{}, numberAt{};
  std::array<std::uint16_t, Numbers_> numbers{};
  std::string_view key(std::size_t r) const {
    return {keys.data() + keyAt[r], std::size_t{keyAt[r + 1]} - keyAt[r]};
  }
  // The row whose key is `key`, or Rows.
  std::size_t find(std::string_view key) const {
    std::size_t low = 0, high = Rows;
    while (low < high) {
      const std::size_t mid = (low + high) / 2;
      // Byte by byte, as memcmp would, but inline.
      const std::string_view here = this->key(mid);
      std::size_t i = 0;
      while (i < here.size() && i < key.size() && here[i] == key[i])
        ++i;
      const bool below = i < here.size() && i < key.size() ? static_cast<unsigned char>(here[i]) <
                                                                 static_cast<unsigned char>(key[i])
                                                           : here.size() < key.size();
      if (below)
        low = mid + 1;
      else
        high = mid;
    }
    if (low == Rows || this->key(low).size() != key.size())
      return Rows;
    for (std::size_t i = 0; i < key.size(); ++i)
      if (this->key(low)[i] != key[i])
        return Rows;
    return low;
  }
};
template <std::size_t N> constexpr std::size_t keyBytes(const KeyRow (&rows)[N]) {
  std::size_t size = 0;
  for (const KeyRow &row : rows)
    size += row.key.size();
  return size;
}
template <std::size_t N> constexpr std::size_t numberCount(const KeyRow (&rows)[N]) {
  std::size_t count = 0;
  for (const KeyRow &row : rows)
    for (char c : row.numbers)
      count += c == ' ' || c == '-';
  return count + N;
}
template <std::size_t Rows, std::size_t Keys, std::size_t Count>
constexpr KeyTable<Rows, Keys, Count> pack(const KeyRow (&rows)[Rows]) {
  KeyTable<Rows, Keys, Count> out;
  std::size_t key = 0, number = 0;
  for (std::size_t r = 0; r < Rows; ++r) {
    for (char c : rows[r].key)
      out.keys[key++] = c;
    for (std::size_t at = 0; at < rows[r].numbers.size(); ++at) {
      std::uint16_t n = 0;
      for (;
           at < rows[r].numbers.size() && rows[r].numbers[at] >= '0' && rows[r].numbers[at] <= '9';
           ++at)
        n = static_cast<std::uint16_t>(n * 10 + (rows[r].numbers[at] - '0'));
      out.numbers[number++] = n;
    }
    out.keyAt[r + 1] = static_cast<std::uint16_t>(key);
    out.numberAt[r + 1] = static_cast<std::uint16_t>(number);
  }
  return out;
}
constexpr auto emoticons =
    pack<std::size(emoticonRows), keyBytes(emoticonRows), numberCount(emoticonRows)>(emoticonRows);
constexpr auto groups =
    pack<std::size(groupRows), keyBytes(groupRows), numberCount(groupRows)>(groupRows);
static_assert(
    [] {
      for (std::size_t r = 1; r < std::size(emoticonRows); ++r)
        if (!(emoticonRows[r - 1].key < emoticonRows[r].key) ||
            emoticonRows[r].key.size() > emoticonSize)
          return false;
      for (std::size_t r = 1; r < std::size(groupRows); ++r)
        if (!(groupRows[r - 1].key < groupRows[r].key))
          return false;
      // emoticonOf passes over a longer argument of letters and digits alone.
      for (const KeyRow &row : emoticonRows) {
        bool plain = row.key.size() > 2;
        for (char c : row.key)
          plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        if (plain)
          return false;
      }
      return true;
    }(),
    "emoticons.inc and groups.inc must be in ascending byte order, and no emoticon plain");

// The word index: words in ascending order, each stored as the length of what it shares with the
// word before it (below 0x20, which no word holds) and the bytes that follow, every blockSize-th
// word sharing nothing, so that a binary search over the blocks and a few steps inside one find
// any word. Each word's emoji follow in a stream of their own as variable-length numbers (seven
// bits a byte, the high bit set on all but the last): the step from the emoji before, then two
// bits for the source and one for "the word's last".
constexpr std::size_t blockSize = 32;
constexpr std::size_t blockCount = (wordCount + blockSize - 1) / blockSize;
struct Block {
  std::uint16_t word, emoji;
};
struct Index {
  std::array<unsigned char, 30000> words{};
  std::array<unsigned char, 45000> emoji{};
  std::array<Block, blockCount> blocks{};
  std::size_t wordsSize = 0, emojiSize = 0;
  bool wellFormed = true;
};
constexpr Index index = [] {
  Index out;
  for (std::size_t w = 0; w < wordCount; ++w) {
    const std::string_view word = vocabulary[w].word;
    out.wellFormed = out.wellFormed && !word.empty() && word.size() <= maxWordSize &&
                     (w == 0 || vocabulary[w - 1].word < word);
    std::size_t shared = 0;
    if (w % blockSize == 0) {
      out.blocks[w / blockSize] = {static_cast<std::uint16_t>(out.wordsSize),
                                   static_cast<std::uint16_t>(out.emojiSize)};
    } else {
      const std::string_view before = vocabulary[w - 1].word;
      while (shared < before.size() && shared < word.size() && before[shared] == word[shared])
        ++shared;
    }
    out.words[out.wordsSize++] = static_cast<unsigned char>(shared);
    for (char c : word.substr(shared)) {
      out.wellFormed = out.wellFormed && static_cast<unsigned char>(c) >= 0x20;
      out.words[out.wordsSize++] = static_cast<unsigned char>(c);
    }
    std::size_t previous = 0, count = 0;
    for (Numbers numbers{vocabulary[w].emoji}; !numbers.done(); ++count) {
      const std::size_t emoji = numbers.next(), source = numbers.next();
      out.wellFormed = out.wellFormed && emoji < emojiCount && source <= other &&
                       (count == 0 || emoji > previous);
      std::size_t number = (emoji - previous) << 3 | source << 1 | numbers.done();
      previous = emoji;
      for (; number >= 0x80; number >>= 7)
        out.emoji[out.emojiSize++] = static_cast<unsigned char>(number | 0x80);
      out.emoji[out.emojiSize++] = static_cast<unsigned char>(number);
    }
    out.wellFormed = out.wellFormed && count > 0;
  }
  out.wellFormed = out.wellFormed && out.wordsSize <= UINT16_MAX && out.emojiSize <= UINT16_MAX;
  return out;
}();
static_assert(index.wellFormed, "words.inc must hold each word once, in ascending byte order");

template <std::size_t N> constexpr std::array<unsigned char, N> head(const auto &bytes) {
  std::array<unsigned char, N> out{};
  for (std::size_t i = 0; i < N; ++i)
    out[i] = bytes[i];
  return out;
}
constexpr auto wordBytes = head<index.wordsSize>(index.words);
constexpr auto emojiBytes = head<index.emojiSize>(index.emoji);
constexpr auto blocks = index.blocks;

// The word that starts at `at` in the word stream, written over the one before it in `word`;
// returns where the next word starts.
[[gnu::always_inline]] inline std::size_t readWord(std::size_t at, char *word, std::size_t &size) {
  size = wordBytes[at++];
  while (at < wordBytes.size() && wordBytes[at] >= 0x20)
    word[size++] = static_cast<char>(wordBytes[at++]);
  return at;
}

// Calls visit(emoji, source) for each emoji of the word whose emoji start at `at`, and returns
// where the next word's start.
template <class Visit> std::size_t readEmoji(std::size_t at, Visit visit) {
  std::size_t emoji = 0;
  for (bool last = false; !last;) {
    std::size_t number = 0;
    for (unsigned shift = 0;; shift += 7) {
      const unsigned char byte = emojiBytes[at++];
      number |= std::size_t{byte & 0x7Fu} << shift;
      if (byte < 0x80)
        break;
    }
    last = number & 1;
    emoji += number >> 3;
    visit(emoji, static_cast<unsigned>(number >> 1 & 3));
  }
  return at;
}

// Byte-wise comparisons, inline: the library's go through memcmp for a few bytes.
[[gnu::always_inline]] inline bool beginsWith(const char *text, std::size_t size,
                                              std::string_view start) {
  if (size < start.size())
    return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (text[i] != start[i])
      return false;
  return true;
}
[[gnu::always_inline]] inline bool above(const char *text, std::size_t size,
                                         std::string_view word) {
  for (std::size_t i = 0; i < size && i < word.size(); ++i)
    if (text[i] != word[i])
      return static_cast<unsigned char>(text[i]) > static_cast<unsigned char>(word[i]);
  return size > word.size();
}

// Where the emoji of the word after the one whose emoji start at `at` start: each number's first
// byte holds its "last" bit.
[[gnu::always_inline]] inline std::size_t skipEmoji(std::size_t at) {
  for (bool last = false; !last; ++at) {
    last = emojiBytes[at] & 1;
    while (emojiBytes[at] >= 0x80)
      ++at;
  }
  return at;
}

// The first block whose first word is above `word`, less one: the word, or the first word that
// begins with it, is in that block or starts the next.
std::size_t blockOf(std::string_view word) {
  std::size_t low = 0, high = blockCount;
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    // A block's first word shares nothing with the one before: it is read where it lies.
    const auto *first = reinterpret_cast<const char *>(wordBytes.data()) + blocks[mid].word + 1;
    std::size_t size = 0;
    while (blocks[mid].word + 1 + size < wordBytes.size() &&
           static_cast<unsigned char>(first[size]) >= 0x20)
      ++size;
    if (!above(first, size, word))
      low = mid;
    else
      high = mid;
  }
  return low;
}

// What one word gives each emoji: the closest source (prefix where it only begins one of the
// emoji's words), and what an inflection on the way adds to it (0 where none).
struct WordMatch {
  std::uint8_t source[emojiCount];
  EmojiSet any{};
  std::uint8_t stemCost[emojiCount]; // both read only where `any` has the emoji
};

void note(WordMatch &match, std::size_t emoji, unsigned source, unsigned stemCost) {
  const bool seen = match.any[emoji / 64] >> emoji % 64 & 1;
  const unsigned cost = closenessOf[source] + stemCost;
  const unsigned was = seen ? closenessOf[match.source[emoji]] + match.stemCost[emoji] : ~0u;
  if (cost < was || (cost == was && source < match.source[emoji])) {
    match.source[emoji] = static_cast<std::uint8_t>(source);
    match.stemCost[emoji] = static_cast<std::uint8_t>(stemCost);
  }
  match.any[emoji / 64] |= std::uint64_t{1} << emoji % 64;
}

// What stem() folded away: an ending (s, es, ies, ed, ied, ing; `verb` for the last three), and
// whether the word it leaves ended in e: no (0), yes (1) or either ("smiling": "smile" or "smil").
constexpr std::uint8_t eEither = 2;
struct Ending {
  bool suffixed = false, verb = false;
  std::uint8_t e = 0;
};
std::size_t stem(std::string_view word, char *out, Ending &ending);
// Whether two words of one stem are forms of one word: one has an ending, and their e agrees
// ("pin" is not "pine", nor "cute" "cutting", nor "hate" "hats").
constexpr bool inflectionOf(Ending a, Ending b) {
  return (a.suffixed || b.suffixed) && (a.e == b.e || a.e == eEither || b.e == eEither);
}
// What matching through an inflection adds to the cost: a plural names the same thing, another
// ending often a thing of its own ("party" is 🎉 before 🥳 "partying", "box" 📦 before 🥊).
constexpr unsigned stemCostOf(Ending a, Ending b) { return a.verb || b.verb ? 3 : 1; }

// What follows text[i], i <= text.size(), without string_view's checks, which could throw.
std::string_view after(std::string_view text, std::size_t i) {
  return {text.data() + i, text.size() - i};
}

std::size_t copy(std::string_view from, char *to) {
  for (std::size_t i = 0; i < from.size(); ++i)
    to[i] = from[i];
  return from.size();
}

// Adds, from the words that begin with `root` or with `yForm` (empty, or above root), the emoji
// of `word` itself, of the words that begin with it (as prefix), and of those whose stem is `root`
// (as inflected) where inflectionOf them and `word` (which has `ending`) holds.
void lookUp(WordMatch &match, std::string_view root, std::string_view yForm, std::string_view word,
            Ending ending) {
  char current[maxWordSize], stemmed[maxWordSize];
  std::size_t size = 0;
  const std::size_t block = blockOf(root);
  const std::string_view last = yForm.empty() ? root : yForm;
  std::size_t at = blocks[block].word, emojiAt = blocks[block].emoji;
  while (at < wordBytes.size()) {
    at = readWord(at, current, size);
    const std::string_view here(current, size);
    const bool inLast = beginsWith(current, size, last);
    if (!inLast && above(current, size, last))
      break;
    const bool inRange = inLast || beginsWith(current, size, root);
    const bool begins = inRange && beginsWith(current, size, word);
    const bool equal = begins && size == word.size();
    if (!inRange) {
      emojiAt = skipEmoji(emojiAt);
      continue;
    }
    std::size_t stemSize = 0;
    Ending hereEnding;
    // No ending is longer than four letters ("cutting" is "cut").
    const bool inflection = !equal && size <= root.size() + 4 &&
                            (stemSize = stem(here, stemmed, hereEnding)) == root.size() &&
                            inflectionOf(ending, hereEnding) && beginsWith(stemmed, stemSize, root);
    emojiAt = readEmoji(emojiAt, [&](std::size_t emoji, unsigned source) {
      if (equal)
        note(match, emoji, source, 0);
      else if (inflection)
        note(match, emoji, source, stemCostOf(ending, hereEnding));
      else if (begins)
        note(match, emoji, prefix, 0);
    });
  }
}

// Whether a and b are one edit apart: a letter inserted or dropped, changed, or two neighbours
// swapped. Bytes stand for letters, which is exact for the ASCII words nearly all typos are in.
bool oneEdit(std::string_view a, std::string_view b) {
  if (a.size() > b.size())
    std::swap(a, b);
  if (b.size() - a.size() > 1)
    return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i])
    ++i;
  if (a.size() == b.size())
    return i < a.size() && (after(a, i + 1) == after(b, i + 1) ||
                            (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
                             after(a, i + 2) == after(b, i + 2)));
  return after(a, i) == after(b, i + 1);
}

// The words at one edit from `word`: a pass over the words alone, then their emoji, each read
// from the start of its block.
void lookUpTypos(WordMatch &match, std::string_view word) {
  char current[maxWordSize];
  std::size_t size = 0, at = 0;
  std::uint16_t near[64];
  std::size_t nearCount = 0;
  for (std::size_t w = 0; at < wordBytes.size() && nearCount < std::size(near); ++w) {
    at = readWord(at, current, size);
    if (size + 1 >= word.size() && size <= word.size() + 1 && oneEdit(word, {current, size}))
      near[nearCount++] = static_cast<std::uint16_t>(w);
  }
  for (std::size_t k = 0; k < nearCount; ++k) {
    std::size_t emojiAt = blocks[near[k] / blockSize].emoji;
    for (std::size_t skip = near[k] % blockSize; skip > 0; --skip)
      emojiAt = skipEmoji(emojiAt);
    readEmoji(emojiAt, [&](std::size_t emoji, unsigned source) { note(match, emoji, source, 0); });
  }
}

constexpr bool isVowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// The word with an English inflection folded away, as search/generate's stem() does, rule for
// rule: plural -s, -es, -ies, past -ed and -ied, -ing; then a final e dropped and a final y after
// a consonant made i, so that "smile", "smiles", "smiled" and "smiling" share "smil". `ending`
// tells what was folded away, for inflectionOf.
std::size_t stem(std::string_view word, char *out, Ending &ending) {
  ending = {};
  for (char c : word)
    if (c < 'a' || c > 'z')
      return copy(word, out);
  std::size_t size = copy(word, out);
  const std::size_t verb = word.ends_with("ing") ? 3 : word.ends_with("ed") ? 2 : 0;
  bool vowel = false, plural = false;
  for (std::size_t i = 0; i + verb < size; ++i)
    vowel = vowel || isVowel(word[i]);
  if ((word.ends_with("ies") || word.ends_with("ied")) && size >= 4) {
    // "cries" and "cried" are "cri", "ties" and "tied" "tie".
    size -= size > 4 ? 2 : 1;
    ending.suffixed = true;
    ending.verb = word.back() == 'd';
  } else if (word.ends_with('s') && size > 3 && !word.ends_with("ss") && !word.ends_with("us") &&
             !word.ends_with("is")) {
    --size;
    plural = ending.suffixed = true;
  } else if (verb != 0 && size > verb + 2 && vowel) {
    size -= verb;
    ending.suffixed = ending.verb = true;
    ending.e = eEither;
    const char c = out[size - 1];
    if (c == out[size - 2] && std::string_view("bdgmnprt").find(c) != std::string_view::npos) {
      --size;
      ending.e = 0; // "cutting" is "cut", never "cute"
    }
  }
  if (size > 3 && out[size - 1] == 'e') {
    --size;
    // After s, x, z, ch, sh or o, the e of a plural may be its ending's ("boxes", "tomatoes").
    const char c = out[size - 1];
    ending.e = plural && (c == 's' || c == 'x' || c == 'z' || c == 'o' || c == 'h') ? eEither : 1;
  }
  if (size > 2 && out[size - 1] == 'y' && !isVowel(out[size - 2]))
    out[size - 1] = 'i';
  return size;
}

constexpr EmojiSet everyEmoji = [] {
  EmojiSet set{};
  for (std::size_t i = 0; i < emojiCount; ++i)
    set[i / 64] |= std::uint64_t{1} << i % 64;
  return set;
}();

bool isEmpty(const EmojiSet &set) {
  std::uint64_t any = 0;
  for (std::uint64_t w : set)
    any |= w;
  return any == 0;
}

void intersect(EmojiSet &set, const EmojiSet &with) {
  for (std::size_t w = 0; w < set.size(); ++w)
    set[w] &= with[w];
}

// No joined text longer than this names a key: a name in colons.
constexpr std::size_t joinedLimit = maxKeySize;

// A skin tone modifier, U+1F3FB to U+1F3FF: F0 9F 8F BB to BF in UTF-8.
bool isSkinToneAt(std::string_view text, std::size_t i) {
  return i + 3 < text.size() && text[i] == '\xF0' && text[i + 1] == '\x9F' &&
         text[i + 2] == '\x8F' && static_cast<unsigned char>(text[i + 3]) >= 0xBB &&
         static_cast<unsigned char>(text[i + 3]) <= 0xBF;
}

// The emoji that an argument names, U+FE0F and skin tones aside, or noEmoji. Every sequence is
// ASCII-free but for keycap bases, which come with U+20E3, so an ASCII word is never an emoji.
std::uint16_t emojiQuery(std::string_view argument) {
  char bytes[64];
  std::size_t size = 0;
  bool ascii = true;
  for (std::size_t i = 0; i < argument.size();) {
    if (isSkinToneAt(argument, i)) {
      i += 4;
      continue;
    }
    if (size == sizeof bytes)
      return noEmoji;
    ascii = ascii && static_cast<unsigned char>(argument[i]) < 0x80;
    bytes[size++] = argument[i++];
  }
  return ascii ? noEmoji : findSequence({bytes, size});
}

using words::lower;

// The row of the emoticon that the argument is, ASCII case aside, as it is or with one "-"
// dropped, or the count of rows.
std::size_t emoticonOf(std::string_view argument) {
  char face[emoticonSize];
  // No emoticon of more than two bytes is letters and digits alone.
  bool plain = argument.size() > 2;
  for (std::size_t i = 0; plain && i < argument.size(); ++i)
    plain = (lower(argument[i]) >= 'a' && lower(argument[i]) <= 'z') ||
            (argument[i] >= '0' && argument[i] <= '9');
  if (plain || argument.size() > emoticonSize + 1)
    return std::size(emoticonRows);
  for (std::size_t skip = 0; skip <= argument.size(); ++skip) {
    if (skip < argument.size() && argument[skip] != '-')
      continue;
    std::size_t size = 0;
    for (std::size_t i = 0; i < argument.size() && size < emoticonSize; ++i)
      if (i != skip)
        face[size++] = lower(argument[i]);
    if (size + (skip < argument.size()) != argument.size())
      continue;
    if (const std::size_t row = emoticons.find({face, size}); row < std::size(emoticonRows))
      return row;
  }
  return std::size(emoticonRows);
}

// One word's matches, kept out of the stack, and zero from the start (constinit: no start-up code).
constinit WordMatch match{};

void addWord(Search &search, std::string_view raw) {
  char word[maxFoldGrowth * maxWordSize];
  match.any = {};
  if (raw.size() > maxWordSize && !search.moreWords) {
    search.matched = {}; // longer than any word, so the beginning of none
    return;
  }
  const std::size_t size = raw.size() <= maxWordSize ? foldText(raw, word) : SIZE_MAX;
  const std::size_t phraseAt = search.phraseSize + (search.words > 0);
  if (size <= maxWordSize && phraseAt + size <= sizeof search.phrase) {
    search.phrase[search.phraseSize] = ' ';
    copy({word, size}, search.phrase + phraseAt);
    search.phraseSize = phraseAt + size;
  } else {
    search.phraseSize = sizeof search.phrase + 1; // too long for any name
  }
  if (size <= maxWordSize) {
    const std::string_view folded(word, size);
    // The word and its inflections, which begin with its stem or with the stem's y-form ("cri",
    // "cry"), as the word itself does.
    char stemmed[maxWordSize], yForm[maxWordSize];
    Ending ending;
    const std::string_view root(stemmed, stem(folded, stemmed, ending));
    const bool yToo = root.ends_with('i');
    if (yToo) {
      copy(root, yForm);
      yForm[root.size() - 1] = 'y';
    }
    lookUp(match, root, {yForm, yToo ? root.size() : 0}, folded, ending);
    // Its group's and subgroup's emoji, lowest, by the stem.
    if (const std::size_t row = groups.find(root); row < std::size(groupRows))
      for (std::size_t k = groups.numberAt[row]; k < groups.numberAt[row + 1]; k += 2)
        for (std::size_t e = groups.numbers[k]; e <= groups.numbers[k + 1]; ++e)
          note(match, e, group, 0);
  }
  // The user's languages: a whole word of a name there is as close as one of a short name here,
  // one of a keyword as a keyword both sources give.
  if (search.moreWords) {
    WordMatches more;
    search.moreWords(search.moreContext, raw, more, search.meant);
    for (std::size_t w = 0; w < more.begin.size(); ++w)
      for (std::uint64_t bits = more.begin[w] | more.equal[w]; bits != 0; bits &= bits - 1) {
        const std::size_t e = w * 64 + std::countr_zero(bits);
        const std::uint64_t bit = std::uint64_t{1} << e % 64;
        note(match, e, more.equalInNames[w] & bit ? name : more.equal[w] & bit ? both : prefix, 0);
      }
  }
  bool typo = false;
  if (size <= maxWordSize && isEmpty(match.any)) {
    // A typo, when nothing begins with the word: four letters or more.
    const std::string_view folded(word, size);
    std::size_t letters = 0;
    for (char c : folded)
      letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    typo = letters >= 4;
    if (typo)
      lookUpTypos(match, folded);
  }
  if (size <= maxWordSize && search.saidCount < saidRoom) {
    Search::Said &said = search.said[search.saidCount++];
    Ending ending;
    said.size = static_cast<std::uint8_t>(copy({word, size}, said.word));
    said.rootSize = static_cast<std::uint8_t>(stem({word, size}, said.root, ending));
    said.ending = static_cast<std::uint8_t>(ending.suffixed | ending.verb << 1 | ending.e << 2);
    said.typo = typo;
  }
  intersect(search.matched, match.any);
  for (std::size_t w = 0; w < search.matched.size(); ++w)
    for (std::uint64_t bits = search.matched[w]; bits != 0; bits &= bits - 1) {
      const std::size_t e = w * 64 + std::countr_zero(bits);
      const unsigned source = match.source[e];
      // The first word sets what later ones add to, so nothing need be cleared beforehand.
      const unsigned before = search.words ? search.tierOf[e] : 0;
      search.tierOf[e] =
          static_cast<std::uint8_t>(std::max<unsigned>(before, tierOfSource(source)));
      search.closeness[e] = static_cast<std::uint16_t>(
          std::min(0xFFFFu, (search.words ? search.closeness[e] : 0u) + closenessOf[source] +
                                match.stemCost[e]));
    }
  ++search.words;
}

// How long-established an emoji is, as a cost: a newer Emoji version (up to 5.0, 11.0 to 13.1,
// 14.0 on), a person joined to more (a profession, a family), more than one person. Whether it has
// a key tells less: many a common emoji came after the table (🥳, 🥺), and a person's own form
// often has none where the man's and woman's do (🤦).
unsigned newness(std::size_t e) {
  const std::string_view sequence = emojiSequence(e);
  unsigned people = 0;
  // One code point (and U+FE0F) is one person at most.
  for (std::size_t i = 0; sequence.size() > 7 && i + 3 < sequence.size(); ++i)
    // U+1F466..U+1F469 (boy, girl, man, woman) and U+1F9D1 (person): F0 9F 91 A6..A9, F0 9F A7 91.
    if (sequence[i] == '\xF0' && sequence[i + 1] == '\x9F' &&
        ((sequence[i + 2] == '\x91' && static_cast<unsigned char>(sequence[i + 3]) >= 0xA6 &&
          static_cast<unsigned char>(sequence[i + 3]) <= 0xA9) ||
         (sequence[i + 2] == '\xA7' && sequence[i + 3] == '\x91')))
      ++people;
  const unsigned version = emojiVersion(e);
  return (version > 50) + (version > 131) + (people > 0) + (people > 1);
}

} // namespace

Search::Search() : matched(everyEmoji) {}

void addArgument(Search &search, std::string_view argument) {
  // Its part of the key name, while there is room for it.
  const std::size_t size = search.joinedSize + search.any + argument.size();
  if (search.joinedSize <= joinedLimit && size <= joinedLimit) {
    if (search.any)
      search.joined[search.joinedSize] = '_';
    for (std::size_t i = 0; i < argument.size(); ++i)
      search.joined[search.joinedSize + search.any + i] = lower(argument[i]);
  }
  search.joinedSize = size;
  search.any = true;

  EmojiSet alone{};
  if (const std::uint16_t emoji = emojiQuery(argument); emoji != noEmoji) {
    alone[emoji / 64] = std::uint64_t{1} << emoji % 64;
  } else if (const std::size_t row = emoticonOf(argument); row < std::size(emoticonRows)) {
    for (std::size_t k = emoticons.numberAt[row]; k < emoticons.numberAt[row + 1]; ++k)
      alone[emoticons.numbers[k] / 64] |= std::uint64_t{1} << emoticons.numbers[k] % 64;
    // And the key it names, as ":o" names ":o:".
    char key[emoticonSize + 3];
    std::string_view name = argument;
    if (name.starts_with(':'))
      name.remove_prefix(1);
    if (name.ends_with(':'))
      name.remove_suffix(1);
    key[0] = ':';
    for (std::size_t i = 0; i < name.size(); ++i)
      key[1 + i] = lower(name[i]);
    key[name.size() + 1] = ':';
    const std::uint16_t row2 = findRow(emojiCodeMap, {key, name.size() + 2});
    std::uint16_t keyed = row2 == noRow ? noEmoji : emojiOfRow(row2);
    EmojiSet both = alone;
    if (keyed != noEmoji)
      both[keyed / 64] |= std::uint64_t{1} << keyed % 64;
    for (std::size_t w = 0; w < both.size(); ++w)
      search.queried[w] |= alone[w];
    intersect(search.matched, both);
    return;
  }
  if (!isEmpty(alone)) {
    for (std::size_t w = 0; w < alone.size(); ++w)
      search.queried[w] |= alone[w];
    intersect(search.matched, alone);
    return;
  }
  bool anyWord = false;
  words::forEach(argument, [&](std::string_view word) {
    anyWord = true;
    addWord(search, word);
  });
  if (!anyWord)
    search.matched = {};
}

namespace {

// The emoji of the key that the arguments joined name, or noEmoji.
std::uint16_t keyedEmoji(const Search &search) {
  if (search.joinedSize > joinedLimit)
    return noEmoji;
  std::string_view name(search.joined, search.joinedSize);
  if (name.starts_with(':'))
    name.remove_prefix(1);
  if (name.ends_with(':'))
    name.remove_suffix(1);
  char key[joinedLimit + 2];
  key[0] = ':';
  copy(name, key + 1);
  key[name.size() + 1] = ':';
  const std::uint16_t row = findRow(emojiCodeMap, {key, name.size() + 2});
  return row == noRow ? noEmoji : emojiOfRow(row);
}

// Whether the emoji's Unicode name (for a flag, the place's), cut into words and folded, is the
// phrase.
bool namedBy(std::size_t e, std::string_view phrase) {
  std::string_view name = emojiName(e);
  if (name.starts_with("flag: "))
    name.remove_prefix(6);
  std::size_t at = 0;
  bool same = true;
  words::forEach(name, [&](std::string_view raw) {
    char folded[maxFoldGrowth * maxWordSize];
    if (!same || raw.size() > maxWordSize)
      return void(same = false);
    const std::size_t size = foldText(raw, folded);
    if (at > 0)
      same = at < phrase.size() && phrase[at++] == ' ';
    same = same && beginsWith(phrase.data() + at, phrase.size() - at, {folded, size});
    at += size;
  });
  return same && at == phrase.size();
}

// The tier of emoji e, matched, counted from 0: queried, named, whole words, the rest.
[[gnu::always_inline]] inline unsigned tierAt(const Search &search, std::size_t e,
                                              std::uint16_t keyed) {
  const std::size_t w = e / 64;
  if (search.queried[w] >> e % 64 & 1)
    return 0;
  if (e == keyed || (search.meant[w] >> e % 64 & 1))
    return 1;
  return search.words > 0 ? search.tierOf[e] : 3;
}

} // namespace

unsigned resultTier(const Search &search, std::uint16_t emoji) {
  return tierAt(search, emoji, keyedEmoji(search)) + 1;
}

namespace {

// words::separatorAt, an ASCII byte told apart at once: most texts shown are ASCII.
[[gnu::always_inline]] inline std::size_t separatorIn(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= 0x80)
    return words::separatorAt(text, i);
  return !((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && !(c >= '0' && c <= '9') && c != 0x7f;
}

} // namespace

std::size_t matchedParts(const Search &search, std::string_view text, Span *out, std::size_t room) {
  std::size_t count = 0;
  if (search.saidCount == 0)
    return 0;
  for (std::size_t at = 0, skip; at < text.size() && count < room;) {
    if ((skip = separatorIn(text, at)) != 0) {
      at += skip;
      continue;
    }
    std::size_t end = at;
    bool ascii = true;
    for (; end < text.size() && separatorIn(text, end) == 0; ++end)
      ascii = ascii && static_cast<unsigned char>(text[end]) < 0x80;
    const std::string_view raw(text.data() + at, end - at);
    at = end;
    char folded[maxFoldGrowth * maxWordSize], stemmed[maxWordSize], part[sizeof folded];
    if (raw.size() > maxWordSize)
      continue;
    std::size_t size = raw.size();
    if (ascii)
      for (std::size_t i = 0; i < size; ++i)
        folded[i] = lower(raw[i]);
    else if ((size = foldText(raw, folded)) == 0)
      continue;                                   // a mark alone
    std::size_t stemSize = SIZE_MAX, matched = 0; // how much of the folded word
    Ending ending;
    for (std::size_t k = 0; k < search.saidCount && matched < size; ++k) {
      const Search::Said &said = search.said[k];
      // Every match but a typo's shares the first letter.
      if (said.word[0] != folded[0] && !said.typo)
        continue;
      const std::string_view word(said.word, said.size), root(said.root, said.rootSize);
      // An inflection (the whole word) shares the stem, which only its last letter may have
      // changed (y to i); a beginning is the part begun.
      if (size >= root.size() && size <= root.size() + 4 && size <= maxWordSize &&
          beginsWith(folded, size, {root.data(), root.size() - 1})) {
        if (stemSize == SIZE_MAX)
          stemSize = stem({folded, size}, stemmed, ending);
        const Ending saidEnding{(said.ending & 1) != 0, (said.ending & 2) != 0,
                                static_cast<std::uint8_t>(said.ending >> 2)};
        if (std::string_view(stemmed, stemSize) == root && inflectionOf(saidEnding, ending)) {
          matched = size;
          continue;
        }
      }
      if (beginsWith(folded, size, word))
        matched = std::max<std::size_t>(matched, said.size);
      if (said.typo && oneEdit(word, {folded, size}))
        matched = size;
    }
    if (matched == 0)
      continue;
    // Back to the text's bytes: as many whole characters as fold to the part matched.
    std::size_t bytes = ascii ? matched : raw.size();
    for (std::size_t k = 1; !ascii && matched < size && k < raw.size(); ++k)
      if ((static_cast<unsigned char>(raw[k]) & 0xC0) != 0x80 &&
          foldText({raw.data(), k}, part) >= matched) {
        bytes = k;
        break;
      }
    out[count++] = {static_cast<std::size_t>(raw.data() - text.data()), bytes};
  }
  return count;
}

std::size_t results(const Search &search, std::uint16_t *out) {
  const std::uint16_t keyed = keyedEmoji(search);
  std::size_t count = 0;
  if (!search.any) {
    for (std::size_t e = 0; e < emojiCount; ++e)
      out[count++] = static_cast<std::uint16_t>(e);
    return count;
  }
  // Each result's place as one number: its tier, then its cost (how far it is from having the
  // words, an inflection, how new it is), then its position.
  static std::uint64_t order[emojiCount];
  for (std::size_t w = 0; w < search.matched.size(); ++w)
    for (std::uint64_t bits = search.matched[w]; bits != 0; bits &= bits - 1) {
      const std::size_t e = w * 64 + std::countr_zero(bits);
      const unsigned tier = tierAt(search, e, keyed);
      const bool whole = tier == 2 && search.words > 1 &&
                         search.phraseSize <= sizeof search.phrase &&
                         namedBy(e, {search.phrase, search.phraseSize});
      const unsigned cost =
          tier < 2 || search.words == 0 || whole ? newness(e) : search.closeness[e] + newness(e);
      order[count++] = std::uint64_t{tier} << 48 | std::uint64_t{cost} << 16 | e;
    }
  std::sort(order, order + count);
  for (std::size_t k = 0; k < count; ++k)
    out[k] = static_cast<std::uint16_t>(order[k] & 0xFFFF);
  return count;
}

namespace {

// The words that make a tone's name: "skin" and "tone", and the names of the tones.
enum ToneWord { notToneWord, skinOrTone, light, medium, dark };
ToneWord toneWord(std::string_view raw) {
  constexpr std::string_view names[] = {"skin", "tone", "light", "medium", "dark"};
  constexpr ToneWord kinds[] = {skinOrTone, skinOrTone, light, medium, dark};
  for (std::size_t k = 0; k < std::size(names); ++k)
    if (raw.size() == names[k].size() && words::compare(raw, names[k]) == 0)
      return kinds[k];
  return notToneWord;
}

void nameTone(TonedSearch &search, ToneWord word) {
  // "medium" is medium until "light" or "dark" follows it as the next word.
  if (search.afterMedium && word != medium && search.toneCount > 0) {
    search.tones[search.toneCount - 1] = word == light ? 2 : 4;
    search.afterMedium = false;
    return;
  }
  const bool kept = search.toneCount < 2;
  search.afterMedium = word == medium && kept;
  if (kept)
    search.tones[search.toneCount++] = word == light ? 1 : word == medium ? 3 : 5;
}

} // namespace

void addArgument(TonedSearch &search, std::string_view argument) {
  unsigned first, second;
  if (const std::uint16_t emoji = findToned(argument, first, second); emoji != noEmoji) {
    search.pasted = emoji;
    search.pastedTones[0] = static_cast<std::uint8_t>(first);
    search.pastedTones[1] = static_cast<std::uint8_t>(second);
    argument = emojiSequence(emoji);
  }
  // The argument with the words that name tones blanked, for the search of the other words.
  char rest[256];
  const bool blankable = argument.size() <= sizeof rest;
  bool blanked = false, other = false;
  words::forEach(argument, [&](std::string_view raw) {
    const ToneWord word = toneWord(raw);
    if (word == notToneWord) {
      other = true;
      search.afterMedium = false;
      return;
    }
    if (!blanked && blankable)
      for (std::size_t i = 0; i < argument.size(); ++i)
        rest[i] = argument[i];
    blanked = true;
    if (blankable)
      for (std::size_t i = 0; i < raw.size(); ++i)
        rest[raw.data() - argument.data() + i] = ' ';
    if (word == skinOrTone) {
      search.toneWords = true;
      search.afterMedium = false;
    } else {
      nameTone(search, word);
    }
  });
  // Until a word names a tone, both searches are the same.
  if (blanked && !search.named) {
    search.untoned = search.search;
    search.named = true;
  }
  if (search.named && (!blanked || other))
    addArgument(search.untoned,
                blanked && blankable ? std::string_view(rest, argument.size()) : argument);
  addArgument(search.search, argument);
}

std::size_t results(const TonedSearch &search, Found *out) {
  static std::uint16_t order[emojiCount];
  std::size_t count = 0;
  // The toned forms that the words name (at most five for each emoji that takes a tone, so they
  // and the emoji fit), and the emoji already shown in the search's tone.
  EmojiSet shown{};
  if (search.toneWords) {
    const std::size_t n = results(search.untoned, order);
    const unsigned first = search.tones[0], second = search.toneCount > 1 ? search.tones[1] : first;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint16_t emoji = order[k];
      if (!takesTone(emoji) || (second != first && !takesTwoTones(emoji)))
        continue;
      for (unsigned t = first == 0 ? 1 : first; t <= (first == 0 ? 5 : first); ++t)
        out[count++] = {emoji, static_cast<std::uint8_t>(t),
                        static_cast<std::uint8_t>(first == 0 ? t : second)};
      if (first == second && (first == search.tone || first == 0))
        shown[emoji / 64] |= std::uint64_t{1} << emoji % 64;
    }
  }
  const std::size_t n = results(search.search, order);
  const auto tone = static_cast<std::uint8_t>(search.tone);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint16_t emoji = order[k];
    Found &f = out[count];
    f = {emoji, 0, 0};
    if (emoji == search.pasted)
      f = {emoji, search.pastedTones[0], search.pastedTones[1]};
    else if (tone != 0 && takesTone(emoji)) {
      if (shown[emoji / 64] >> emoji % 64 & 1)
        continue;
      f = {emoji, tone, tone};
    }
    ++count;
  }
  return count;
}
