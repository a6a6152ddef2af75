#include "index.h"

#include "bytes.h"
#include "rank.h"
#include "search.h"
#include "text/varint.h"
#include "text/words.h"

using english::Inflection;

namespace {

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
// any word. Each word's emoji follow in a stream of their own, each a number (text/varint.h): the
// step from the emoji before, then two bits for the source and one for "the word's last".
constexpr std::size_t blockSize = 32;
// The room the streams are laid out in at compile time; what they take is kept (wordBytes,
// emojiBytes), and a table that outgrows the room fails to compile.
constexpr std::size_t wordRoom = 30000, emojiRoom = 45000;
constexpr std::size_t blockCount = (wordCount + blockSize - 1) / blockSize;
struct Block {
  std::uint16_t word, emoji;
};
struct Index {
  std::array<unsigned char, wordRoom> words{};
  std::array<unsigned char, emojiRoom> emoji{};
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
      out.emojiSize += varint::write((emoji - previous) << 3 | source << 1 | numbers.done(),
                                     out.emoji.data() + out.emojiSize);
      previous = emoji;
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
    const std::size_t number = varint::read(emojiBytes.data(), at);
    last = number & 1;
    emoji += number >> 3;
    visit(emoji, static_cast<unsigned>(number >> 1 & 3));
  }
  return at;
}

// Where the emoji of the word after the one whose emoji start at `at` start: each number's first
// byte holds its "last" bit.
[[gnu::always_inline]] inline std::size_t skipEmoji(std::size_t at) {
  for (bool last = false; !last;) {
    last = emojiBytes[at] & 1;
    varint::skip(emojiBytes.data(), at);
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

// The row of the emoticon that the argument is, ASCII case aside, as it is or with one "-"
// dropped, or the count of rows.
std::size_t emoticonOf(std::string_view argument) {
  using words::lower;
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

// The typo search reads the emoji of this many words at most.
constexpr std::size_t maxTypoWords = 64;

} // namespace

void lookUpWord(WordMatch &match, std::string_view root, std::string_view yForm,
                std::string_view word, english::Ending ending) {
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
    english::Ending hereEnding;
    Inflection inflection = Inflection::none;
    if (!equal && size <= root.size() + english::maxEndingSize &&
        (stemSize = english::stem(here, stemmed, hereEnding)) == root.size() &&
        beginsWith(stemmed, stemSize, root))
      inflection = english::inflectionOf(ending, hereEnding);
    emojiAt = readEmoji(emojiAt, [&](std::size_t emoji, unsigned source) {
      if (equal)
        note(match, emoji, source, Inflection::none);
      else if (inflection != Inflection::none)
        note(match, emoji, source, inflection);
      else if (begins)
        note(match, emoji, prefix, Inflection::none);
    });
  }
}

// A pass over the words alone, then their emoji, each read from the start of its block.
void lookUpTypos(WordMatch &match, std::string_view word) {
  char current[maxWordSize];
  std::size_t size = 0, at = 0;
  std::uint16_t near[maxTypoWords];
  std::size_t nearCount = 0;
  for (std::size_t w = 0; at < wordBytes.size() && nearCount < std::size(near); ++w) {
    at = readWord(at, current, size);
    if (size + 1 >= word.size() && size <= word.size() + 1 &&
        english::oneEdit(word, {current, size}))
      near[nearCount++] = static_cast<std::uint16_t>(w);
  }
  for (std::size_t k = 0; k < nearCount; ++k) {
    std::size_t emojiAt = blocks[near[k] / blockSize].emoji;
    for (std::size_t skip = near[k] % blockSize; skip > 0; --skip)
      emojiAt = skipEmoji(emojiAt);
    readEmoji(emojiAt, [&](std::size_t emoji, unsigned source) {
      note(match, emoji, source, Inflection::none);
    });
  }
}

void lookUpGroup(WordMatch &match, std::string_view root) {
  if (const std::size_t row = groups.find(root); row < std::size(groupRows))
    for (std::size_t k = groups.numberAt[row]; k < groups.numberAt[row + 1]; k += 2)
      for (std::size_t e = groups.numbers[k]; e <= groups.numbers[k + 1]; ++e)
        note(match, e, group, Inflection::none);
}

bool lookUpEmoticon(std::string_view argument, EmojiSet &set) {
  const std::size_t row = emoticonOf(argument);
  if (row == std::size(emoticonRows))
    return false;
  for (std::size_t k = emoticons.numberAt[row]; k < emoticons.numberAt[row + 1]; ++k)
    set.add(emoticons.numbers[k]);
  return true;
}
