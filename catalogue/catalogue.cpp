#include "catalogue.h"

#include "codemap/hash.h"
#include "codemap/rows.h"
#include "words.h"

namespace {

struct Row {
  std::string_view sequence, name;
};
constexpr Row rows[] = {
#include "emoji.inc"
};
static_assert(std::size(rows) == emojiCount);

// A word, and the positions of the emoji that have it: in their key names or Unicode name, and
// only in their keywords; both ascending, as decimal numbers between single spaces.
struct WordRow {
  std::string_view word, inNames, inKeywords;
};
constexpr WordRow vocabulary[] = {
#include "words.inc"
};
constexpr std::size_t wordCount = std::size(vocabulary);

struct Range {
  char32_t first, last;
};
constexpr Range presentationRanges[] = {
#include "presentation.inc"
};

using shortcodes::rowCount;

// Each emoji's sequence and then its name, one after another in one pool.
struct Record {
  std::uint16_t at;
  std::uint8_t sequenceSize, nameSize;
};

constexpr std::size_t poolSize = [] {
  std::size_t size = 0;
  for (const Row &row : rows)
    size += row.sequence.size() + row.name.size();
  return size;
}();
static_assert(poolSize <= UINT16_MAX, "pool offsets are 16 bits");

constexpr std::array<char, poolSize + sequencePadding> pool = [] {
  std::array<char, poolSize + sequencePadding> bytes{};
  std::size_t at = 0;
  for (const Row &row : rows)
    for (std::string_view part : {row.sequence, row.name})
      for (char c : part)
        bytes[at++] = c;
  return bytes;
}();

constexpr std::array<Record, emojiCount> records = [] {
  std::array<Record, emojiCount> out{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < emojiCount; ++i) {
    out[i] = {static_cast<std::uint16_t>(at), static_cast<std::uint8_t>(rows[i].sequence.size()),
              static_cast<std::uint8_t>(rows[i].name.size())};
    at += rows[i].sequence.size() + rows[i].name.size();
  }
  return out;
}();
static_assert([] {
  for (const Row &row : rows)
    if (row.sequence.size() > UINT8_MAX || row.name.size() > UINT8_MAX)
      return false;
  return true;
}());

// Emoji are compared with every U+FE0F left out.
constexpr std::size_t skipSelectors(std::string_view text, std::size_t i) {
  while (hashing::isSelectorAt(text, i))
    i += 3;
  return i;
}
constexpr bool sameEmoji(std::string_view a, std::string_view b) {
  std::size_t i = skipSelectors(a, 0), j = skipSelectors(b, 0);
  for (; i < a.size() && j < b.size() && a[i] == b[j]; i = skipSelectors(a, i + 1))
    j = skipSelectors(b, j + 1);
  return i == a.size() && j == b.size();
}
constexpr std::uint32_t emojiHash(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = skipSelectors(text, 0); i < text.size(); i = skipSelectors(text, i + 1))
    h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

// The row's emoji, found through a scratch open-addressing table of the sequences.
constexpr std::array<std::uint16_t, rowCount> rowEmoji = [] {
  constexpr std::size_t slots = 4096;
  static_assert(slots > 2 * emojiCount);
  std::array<std::uint16_t, slots> table{};
  table.fill(noEmoji);
  for (std::size_t i = 0; i < emojiCount; ++i) {
    std::size_t at = emojiHash(rows[i].sequence) % slots;
    while (table[at] != noEmoji)
      at = (at + 1) % slots;
    table[at] = static_cast<std::uint16_t>(i);
  }
  std::array<std::uint16_t, rowCount> out{};
  for (std::size_t r = 0; r < rowCount; ++r) {
    const std::string_view value = shortcodes::rows[r].value;
    out[r] = noEmoji;
    for (std::size_t at = emojiHash(value) % slots; !value.empty() && table[at] != noEmoji;
         at = (at + 1) % slots)
      if (sameEmoji(rows[table[at]].sequence, value)) {
        out[r] = table[at];
        break;
      }
  }
  return out;
}();
static_assert(
    [] {
      for (std::size_t r = 0; r < rowCount; ++r)
        if ((rowEmoji[r] == noEmoji) != shortcodes::rows[r].value.empty())
          return false;
      return true;
    }(),
    "every non-empty value must be an emoji of the catalogue");
static_assert(
    [] {
      for (std::uint16_t e : rowEmoji)
        if (e != noEmoji && rows[e].sequence.size() > maxKeyedSequenceSize)
          return false;
      return true;
    }(),
    "the filters copy a keyed emoji's sequence in one fixed-size piece");

constexpr std::size_t keyedRows = [] {
  std::size_t count = 0;
  for (std::uint16_t e : rowEmoji)
    count += e != noEmoji;
  return count;
}();

// The rows of each emoji's keys, emoji by emoji (a counting sort, which keeps the rows of one emoji
// ascending), and where each emoji's rows start: a base for every 32 emoji, and each emoji's count
// in two bits, which no emoji outgrows. That is a tenth of the size of a start for each.
struct Keys {
  static constexpr std::size_t groups = (emojiCount + 31) / 32;
  std::array<std::uint16_t, groups> base{};
  std::array<std::uint64_t, groups> counts{};
  std::array<std::uint16_t, keyedRows> rows{};
  bool fits = true;
};
constexpr Keys keys = [] {
  std::array<std::uint16_t, emojiCount + 1> start{};
  for (std::uint16_t e : rowEmoji)
    if (e != noEmoji)
      ++start[e + 1];
  Keys out;
  for (std::size_t i = 0; i < emojiCount; ++i) {
    const std::uint16_t count = start[i + 1];
    out.fits = out.fits && count <= 3;
    out.counts[i / 32] |= std::uint64_t{count} << 2 * (i % 32);
    start[i + 1] += start[i];
    if (i % 32 == 0)
      out.base[i / 32] = start[i];
  }
  std::array<std::uint16_t, emojiCount> filled{};
  for (std::size_t r = 0; r < rowCount; ++r)
    if (const std::uint16_t e = rowEmoji[r]; e != noEmoji)
      out.rows[start[e] + filled[e]++] = static_cast<std::uint16_t>(r);
  return out;
}();
static_assert(keys.fits, "an emoji with more than three keys needs wider counts");

// The word index. Its words are stored in ascending order, each as the length of what it shares
// with the word before it (below 0x20, which no word holds) and the bytes that follow; every
// blockSize-th word starts a block and shares nothing, so a binary search over the blocks' first
// words, then a few steps inside one block, finds any word. Each word's emoji are stored in
// ascending order as variable-length numbers (seven bits a byte, the high bit set on all but the
// last): the step from the emoji before (from 0 for the first), then a bit for "in key names or
// the Unicode name", then a bit for "the word's last emoji".
constexpr std::size_t blockSize = 16;
constexpr std::size_t blockCount = (wordCount + blockSize - 1) / blockSize;
struct Block {
  std::uint16_t word, emoji;
};

// The positions of a list, one after another, then emojiCount once it is done.
struct Positions {
  std::string_view list;
  std::size_t at = 0;
  constexpr std::size_t next() {
    if (at >= list.size())
      return emojiCount;
    std::size_t n = 0;
    for (; at < list.size() && list[at] != ' '; ++at)
      n = n * 10 + static_cast<std::size_t>(list[at] - '0');
    ++at;
    return n;
  }
};

// Oversized at first: the index's true sizes are known once it is laid out.
struct Index {
  std::array<unsigned char, 40000> words{};
  std::array<unsigned char, 40000> emoji{};
  std::array<Block, blockCount> blocks{};
  std::size_t wordsSize = 0, emojiSize = 0;
  bool wellFormed = true; // ascending words, each with an emoji, short enough, no emoji twice
};
constexpr Index index = [] {
  Index out;
  for (std::size_t w = 0; w < wordCount; ++w) {
    const std::string_view word = vocabulary[w].word;
    out.wellFormed = out.wellFormed && !word.empty() && word.size() <= maxWordSize &&
                     (w == 0 || words::compare(vocabulary[w - 1].word, word) < 0);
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
    // The two lists merged into one, in ascending order.
    Positions names{vocabulary[w].inNames}, others{vocabulary[w].inKeywords};
    std::size_t name = names.next(), other = others.next(), previous = 0;
    out.wellFormed = out.wellFormed && (name < emojiCount || other < emojiCount);
    for (bool first = true; name < emojiCount || other < emojiCount; first = false) {
      const bool inNames = name < other;
      const std::size_t emoji = inNames ? name : other;
      if (inNames)
        name = names.next();
      else
        other = others.next();
      out.wellFormed = out.wellFormed && (first || emoji > previous) && emoji != name &&
                       emoji != other && name <= emojiCount && other <= emojiCount;
      const bool last = name == emojiCount && other == emojiCount;
      std::size_t number = (emoji - previous) << 2 | inNames << 1 | last;
      previous = emoji;
      for (; number >= 0x80; number >>= 7)
        out.emoji[out.emojiSize++] = static_cast<unsigned char>(number | 0x80);
      out.emoji[out.emojiSize++] = static_cast<unsigned char>(number);
    }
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
std::size_t readWord(std::size_t at, char *word, std::size_t &size) {
  size = wordBytes[at++];
  while (at < wordBytes.size() && wordBytes[at] >= 0x20)
    word[size++] = static_cast<char>(wordBytes[at++]);
  return at;
}

} // namespace

std::string_view emojiSequence(std::size_t i) {
  return {pool.data() + records[i].at, records[i].sequenceSize};
}

std::string_view emojiName(std::size_t i) {
  return {pool.data() + records[i].at + records[i].sequenceSize, records[i].nameSize};
}

std::span<const std::uint16_t> emojiKeys(std::size_t i) {
  const std::uint64_t counts = keys.counts[i / 32];
  const unsigned shift = 2 * (i % 32);
  // The counts of the emoji before i in its group, summed two bits, four bits, then bytes at a
  // time.
  std::uint64_t before = shift == 0 ? 0 : counts & ~std::uint64_t{0} >> (64 - shift);
  before = (before & 0x3333333333333333u) + (before >> 2 & 0x3333333333333333u);
  before = (before + (before >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  const std::uint16_t *start =
      keys.rows.data() + keys.base[i / 32] + (before * 0x0101010101010101u >> 56);
  return {start, static_cast<std::size_t>(counts >> shift & 3)};
}

std::uint16_t emojiOfRow(std::size_t row) { return rowEmoji[row]; }

std::uint16_t findSequence(std::string_view emoji) {
  const std::size_t first = skipSelectors(emoji, 0);
  if (first == emoji.size())
    return noEmoji;
  for (std::size_t i = 0; i < emojiCount; ++i) {
    // Nearly every emoji differs in its first byte, which rules it out at once.
    const std::string_view sequence = emojiSequence(i);
    if (sequence[0] == emoji[first] && sameEmoji(sequence, emoji))
      return static_cast<std::uint16_t>(i);
  }
  return noEmoji;
}

constexpr std::array<std::uint64_t, (0x900 + 0xB00) / 64> emojiPresentationBits = [] {
  std::array<std::uint64_t, (0x900 + 0xB00) / 64> bits{};
  for (const Range &range : presentationRanges)
    for (char32_t c = range.first; c <= range.last; ++c) {
      const std::size_t at = c >= 0x1F000 ? 0x900 + (c - 0x1F000) : c - 0x2300;
      bits[at / 64] |= std::uint64_t{1} << at % 64;
    }
  return bits;
}();
static_assert(
    [] {
      for (const Range &range : presentationRanges)
        if (!(range.first >= 0x2300 && range.last < 0x2C00) &&
            !(range.first >= 0x1F000 && range.last < 0x1FB00))
          return false;
      return true;
    }(),
    "a code point with Emoji_Presentation lies outside the stretches");

WordMatches matchWord(std::string_view word) {
  WordMatches out;
  if (word.empty() || word.size() > maxWordSize)
    return out;
  char current[maxWordSize];
  std::size_t size = 0;
  const auto firstOf = [&](std::size_t block) {
    readWord(blocks[block].word, current, size);
    return std::string_view(current, size);
  };
  // The last block whose first word is not above the word: the word, or the first word that
  // begins with it, is in it or starts the next one.
  std::size_t low = 0, high = blockCount;
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    if (firstOf(mid) <= word)
      low = mid;
    else
      high = mid;
  }
  std::size_t at = blocks[low].word, emojiAt = blocks[low].emoji;
  while (at < wordBytes.size()) {
    at = readWord(at, current, size);
    const std::string_view here(current, size);
    const bool begins = here.starts_with(word);
    if (!begins && here > word)
      break;
    const bool equal = here.size() == word.size() && begins;
    std::size_t emoji = 0;
    for (bool last = false; !last;) {
      std::size_t number = 0;
      for (unsigned shift = 0;; shift += 7) {
        const unsigned char byte = emojiBytes[emojiAt++];
        number |= std::size_t{byte & 0x7Fu} << shift;
        if (byte < 0x80)
          break;
      }
      last = number & 1;
      if (!begins)
        continue;
      emoji += number >> 2;
      const std::uint64_t bit = std::uint64_t{1} << emoji % 64;
      out.begin[emoji / 64] |= bit;
      if (equal) {
        out.equal[emoji / 64] |= bit;
        if (number & 2)
          out.equalInNames[emoji / 64] |= bit;
      }
    }
  }
  return out;
}
