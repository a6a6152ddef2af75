#include "codemap.h"

#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hash.h"
#include "rows.h"

namespace {

using shortcodes::Row, shortcodes::rows, shortcodes::rowCount;

constexpr std::string_view nameOf(std::string_view key) { return key.substr(1, key.size() - 2); }

// Sorted names make the walk order fixed and, being strictly ascending, prove the keys unique.
constexpr bool wellFormed() {
  for (std::size_t i = 0; i < rowCount; ++i) {
    std::string_view key = rows[i].key;
    if (key.size() < 3 || key.front() != ':' || key.back() != ':' ||
        key.size() > maxClassicKeySize ||
        nameOf(key).find_first_of(": \n") != std::string_view::npos ||
        rows[i].value.size() > maxValueSize)
      return false;
    if (i > 0 && !(nameOf(rows[i - 1].key) < nameOf(key)))
      return false;
  }
  return true;
}
static_assert(wellFormed(), "table rows must be \":name:\" keys in strictly ascending name order");

constexpr std::size_t listingSize = [] {
  std::size_t size = 0;
  for (const Row &row : rows)
    size += row.key.size() + 1 + row.value.size() + 1;
  return size;
}();
static_assert(listingSize < UINT16_MAX, "line offsets are 16 bits");

constexpr std::size_t namesSize = [] {
  std::size_t size = 0;
  for (const Row &row : rows)
    size += row.key.size() - 2 + 1;
  return size;
}();

template <std::size_t N>
constexpr void append(std::array<char, N> &text, std::size_t &at, std::string_view bytes) {
  for (char c : bytes)
    text[at++] = c;
}

constexpr std::array<char, listingSize + listingPadding> listingText = [] {
  std::array<char, listingSize + listingPadding> text{};
  std::size_t at = 0;
  for (const Row &row : rows) {
    append(text, at, row.key);
    append(text, at, " ");
    append(text, at, row.value);
    append(text, at, "\n");
  }
  return text;
}();

// Followed by namesPadding zero bytes, so that the loose search reads it in whole blocks.
constexpr std::size_t namesPadding = 64;

constexpr std::array<std::uint16_t, rowCount + 1> lineTable = [] {
  std::array<std::uint16_t, rowCount + 1> lines{};
  for (std::size_t i = 0; i < rowCount; ++i)
    lines[i + 1] =
        static_cast<std::uint16_t>(lines[i] + rows[i].key.size() + rows[i].value.size() + 2);
  return lines;
}();

using namespace hashing;
static_assert(rowCount < slotCount && rowCount < noRow);

// Laying out an index tries, bucket by bucket from the fullest, the first choice that puts all of
// the bucket's hashes into free slots.
template <std::size_t Buckets> struct Laid {
  std::array<std::uint8_t, Buckets> choices{};
  std::array<std::uint16_t, slotCount> rows{};
  bool complete = true;
};

// Lays out an index over the given rows, each with its hash.
template <std::size_t Buckets, std::size_t N>
constexpr Laid<Buckets> layOut(const std::array<std::uint16_t, N> &members, std::size_t count,
                               const std::array<std::uint32_t, N> &hashes) {
  constexpr std::size_t bucketCount = Buckets;
  Laid<Buckets> laid;
  laid.rows.fill(noRow);
  // The members sorted by bucket (counting sort), and the buckets by size, fullest first.
  std::array<std::size_t, bucketCount + 1> start{};
  for (std::size_t i = 0; i < count; ++i)
    ++start[(hashes[i] & (bucketCount - 1)) + 1];
  for (std::size_t b = 0; b < bucketCount; ++b)
    start[b + 1] += start[b];
  std::array<std::size_t, N> byBucket{};
  std::array<std::size_t, bucketCount> filled{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t b = hashes[i] & (bucketCount - 1);
    byBucket[start[b] + filled[b]++] = i;
  }
  // Buckets hold few members each, so they are ordered by trying each size, largest first.
  std::size_t largest = 0;
  for (std::size_t size : filled)
    largest = size > largest ? size : largest;
  std::array<std::size_t, bucketCount> order{};
  std::size_t ordered = 0;
  for (std::size_t size = largest + 1; size-- > 0;)
    for (std::size_t b = 0; b < bucketCount; ++b)
      if (filled[b] == size)
        order[ordered++] = b;

  for (std::size_t b : order) {
    bool placed = filled[b] == 0;
    for (unsigned choice = 0; choice < 256 && !placed; ++choice) {
      placed = true;
      for (std::size_t k = start[b]; k < start[b] + filled[b] && placed; ++k) {
        const std::size_t slot = slotOf(hashes[byBucket[k]], static_cast<std::uint8_t>(choice));
        placed = laid.rows[slot] == noRow;
        for (std::size_t j = start[b]; j < k && placed; ++j)
          placed = slotOf(hashes[byBucket[j]], static_cast<std::uint8_t>(choice)) != slot;
      }
      if (placed) {
        laid.choices[b] = static_cast<std::uint8_t>(choice);
        for (std::size_t k = start[b]; k < start[b] + filled[b]; ++k)
          laid.rows[slotOf(hashes[byBucket[k]], laid.choices[b])] = members[byBucket[k]];
      }
    }
    laid.complete = laid.complete && placed;
  }
  return laid;
}

constexpr Laid<keyBuckets> keyIndex = [] {
  std::array<std::uint16_t, rowCount> members{};
  std::array<std::uint32_t, rowCount> hashes{};
  for (std::size_t i = 0; i < rowCount; ++i) {
    members[i] = static_cast<std::uint16_t>(i);
    hashes[i] = hash(rows[i].key);
  }
  return layOut<keyBuckets>(members, rowCount, hashes);
}();
static_assert(keyIndex.complete, "no perfect layout of the key index: change the multiplier");

// A value with every U+FE0F left out, as the reverse lookup compares it.
struct Stripped {
  std::array<char, paddedKeySize> bytes{};
  std::size_t size = 0;
  std::size_t points = 0;
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

constexpr Stripped withoutSelectors(std::string_view value) {
  Stripped out;
  for (std::size_t i = 0; i < value.size();)
    if (isSelectorAt(value, i)) {
      i += 3;
    } else {
      out.points += (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80;
      out.bytes[out.size++] = value[i++];
    }
  return out;
}

// One slot per distinct value, held by its first row in table order, so that a shared value gives
// the first of its names. A value that equals an earlier one differs from it only in U+FE0F if at
// all, which would make the lookup ambiguous; no value has more code points than the filters hold.
struct EmojiIndex {
  Laid<emojiBuckets> laid;
  bool exact = true;
};
constexpr EmojiIndex emojiIndex = [] {
  std::array<std::uint16_t, rowCount> members{};
  std::array<std::uint32_t, rowCount> hashes{};
  std::size_t count = 0;
  EmojiIndex index;
  // Finds earlier rows with the same value through a scratch open-addressing table.
  std::array<std::uint16_t, 2 * slotCount> seen{};
  seen.fill(noRow);
  for (std::size_t i = 0; i < rowCount; ++i) {
    const Stripped emoji = withoutSelectors(rows[i].value);
    index.exact = index.exact && emoji.points <= maxEmojiPoints;
    if (emoji.size == 0)
      continue;
    const std::uint32_t h = hash(emoji.view());
    std::size_t at = h & (seen.size() - 1);
    while (seen[at] != noRow && !sameWithoutSelectors(rows[seen[at]].value, emoji.view()))
      at = (at + 1) & (seen.size() - 1);
    if (seen[at] != noRow) {
      index.exact = index.exact && rows[seen[at]].value == rows[i].value;
      continue;
    }
    seen[at] = static_cast<std::uint16_t>(i);
    members[count] = static_cast<std::uint16_t>(i);
    hashes[count++] = h;
  }
  index.laid = layOut<emojiBuckets>(members, count, hashes);
  return index;
}();
static_assert(emojiIndex.exact, "two values differ only in U+FE0F, or one is too long");
static_assert(emojiIndex.laid.complete,
              "no perfect layout of the value index: change the multiplier");

// The places among the 32 from `at` where a text of `size` bytes could start: those that hold its
// first byte and, size - 1 bytes later, its last. With vector units (SSE2 on x86-64, NEON on
// arm64) that is a few compares of 16 bytes; elsewhere a plain loop, which stays small.
#if defined(__SSE2__) || defined(__ARM_NEON)
using Block = unsigned char __attribute__((vector_size(16)));
Block blockAt(const char *p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}
// A bit per lane that is all ones, lane i at bit i.
std::uint32_t marksOf(Block b) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(b)));
#else
  std::uint64_t halves[2];
  std::memcpy(halves, &b, sizeof halves);
  // Gathers the top bit of each byte into one byte.
  const auto gather = [](std::uint64_t x) {
    return static_cast<std::uint32_t>(((x & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
  };
  return gather(halves[0]) | gather(halves[1]) << 8;
#endif
}
std::uint32_t placesAt(const char *at, std::size_t size, unsigned char first, unsigned char last) {
  const Block firsts = Block{} + first, lasts = Block{} + last;
  const auto half = [&](const char *p) {
    return marksOf((blockAt(p) == firsts) & (blockAt(p + size - 1) == lasts));
  };
  return half(at) | half(at + 16) << 16;
}
// Whether any of the 64 places from `at` could start the text: the compares of placesAt for them
// all, with one gathering of marks.
bool anyPlaceAt(const char *at, std::size_t size, unsigned char first, unsigned char last) {
  const Block firsts = Block{} + first, lasts = Block{} + last;
  const auto part = [&](const char *p) {
    return reinterpret_cast<Block>((blockAt(p) == firsts) & (blockAt(p + size - 1) == lasts));
  };
  return marksOf(part(at) | part(at + 16) | part(at + 32) | part(at + 48)) != 0;
}
#else
bool anyPlaceAt(const char *, std::size_t, unsigned char, unsigned char) { return true; }
std::uint32_t placesAt(const char *at, std::size_t size, unsigned char first, unsigned char last) {
  std::uint32_t places = 0;
  for (unsigned i = 0; i < 32; ++i)
    places |= std::uint32_t{static_cast<unsigned char>(at[i]) == first &&
                            static_cast<unsigned char>(at[i + size - 1]) == last}
              << i;
  return places;
}
#endif

// The size of the name that starts at `name` in the listing: up to its closing colon, which lies
// within 40 bytes, so that the words read stay in the listing's padding.
#if defined(__SSE2__) || defined(__ARM_NEON)
std::size_t nameSize(const char *name) {
  const Block colons = Block{} + ':';
  const std::uint32_t marks =
      marksOf(blockAt(name) == colons) | marksOf(blockAt(name + 16) == colons) << 16;
  return marks ? std::countr_zero(marks)
               : 32 + std::countr_zero(marksOf(blockAt(name + 32) == colons));
}
#else
std::size_t nameSize(const char *name) {
  for (std::size_t at = 0;; at += 8) {
    const std::uint64_t x = hashing::wordAt(name + at) ^ 0x3A3A3A3A3A3A3A3Au;
    if (const std::uint64_t marks = (x - 0x0101010101010101u) & ~x & 0x8080808080808080u)
      return at + std::countr_zero(marks) / 8;
  }
}
#endif
static_assert(maxClassicKeySize - 2 <= 40 && listingPadding >= 48);

// Whether [at, at + size) of the listing, a text without colons, lies in a key's name, starting
// the name (wantStart) and ending it (wantEnd) where a colon before or after the text asks: a
// value holds no colon, and a space parts it from its key.
bool anchored(const char *at, std::size_t size, bool wantStart, bool wantEnd) {
  if ((wantStart && at[-1] != ':') || (wantEnd && at[size] != ':'))
    return false;
  while (*--at != ':')
    if (*at == ' ')
      return false;
  return true;
}

// What a lookup reads, in one section: so it lies in as few pages as it can, and the kernel's
// read-around maps no neighbouring tables for it.
struct Lookup {
  Laid<keyBuckets> keys;
  std::array<std::uint16_t, rowCount + 1> lines;
  std::array<char, listingSize + listingPadding> listing;
};
[[gnu::section(".rodata.lookup")]] constexpr Lookup lookup{keyIndex, lineTable, listingText};

} // namespace

[[gnu::section(".rodata.lookup")]] constexpr std::array<std::uint64_t, 49> hashing::blockMasks =
    [] {
      std::array<std::uint64_t, 49> masks{};
      for (std::size_t k = 0; k < masks.size(); ++k)
        masks[k] = lowBytes(k > 8 ? k - 8 : 0);
      return masks;
    }();

constinit const CodeMap emojiCodeMap = {{lookup.listing.data(), listingSize},
                                        lookup.lines,
                                        {lookup.keys.choices, lookup.keys.rows},
                                        {emojiIndex.laid.choices, emojiIndex.laid.rows}};

std::string_view classicNames() {
  // Zero bytes past the names, and room for a name's whole words at the end.
  static char names[namesSize + namesPadding];
  static bool made = false;
  if (!made) {
    // Each name copied in whole blocks from its line (the listing's padding covers what is read),
    // the bytes past it overwritten by the next.
    char *at = names;
    const char *listing = lookup.listing.data();
    for (std::size_t i = 0; i < rowCount; ++i) {
      const char *name = listing + lookup.lines[i] + 1;
      const std::size_t size = nameSize(name);
      std::memcpy(at, name, 40);
      at[size] = ' ';
      at += size + 1;
    }
    std::memset(at, 0, namesPadding);
    made = true;
  }
  return {names, namesSize};
}

std::size_t classicNamesSize() { return namesSize; }

std::optional<std::string_view> find(const CodeMap &map, std::string_view key) {
  const std::uint16_t row = findRow(map, key);
  if (row == noRow)
    return std::nullopt;
  // The line is the key, a space, the value and a newline.
  const char *value = map.listing.data() + map.lines[row] + key.size() + 1;
  return std::string_view(value, map.listing.data() + map.lines[row + 1] - 1 - value);
}

std::uint16_t findRow(const CodeMap &map, std::string_view key) {
  if (key.size() > maxClassicKeySize)
    return noRow;
  char padded[paddedKeySize] = {};
  std::memcpy(padded, key.data(), key.size());
  return findRowPadded(map, padded, key.size());
}

std::optional<Entry> findEmoji(const CodeMap &map, std::string_view emoji) {
  if (emoji.size() > paddedKeySize)
    return std::nullopt;
  char padded[paddedKeySize] = {};
  std::memcpy(padded, emoji.data(), emoji.size());
  return findEmojiPadded(map, padded, emoji.size());
}

std::optional<Entry> findEmojiPadded(const CodeMap &map, const char *emoji, std::size_t size) {
  const std::uint16_t row = rowAt<emojiBuckets>(map.emojis, hashOf(size, blocksAt(emoji, size)));
  if (row == noRow)
    return std::nullopt;
  // Most values hold no U+FE0F: then the value is the emoji itself and ends its line, after the
  // key (3 bytes or more) and the line's only space, and the key's size follows without a search.
  const char *line = map.listing.data() + map.lines[row];
  const char *value = map.listing.data() + map.lines[row + 1] - 1 - size;
  if (value >= line + 4 && value[-1] == ' ' && samePadded(value, emoji, size))
    return Entry{{line, static_cast<std::size_t>(value - 1 - line)}, {value, size}};
  const Entry entry = entryAt(map, row);
  if (!sameWithoutSelectors(entry.value, {emoji, size}))
    return std::nullopt;
  return entry;
}

std::optional<Entry> findContaining(const CodeMap &map, const char *text) {
  // Argument words may be as long as the system allows; a text longer than any key is in none.
  std::size_t size = 0;
  while (size <= maxClassicKeySize && text[size] != '\0')
    ++size;
  if (size > maxClassicKeySize)
    return std::nullopt;
  // Names hold no colon and no space, and every key is a name in colons: so a text is in a key
  // when, without one colon at either end, it is in a name, at its start after a leading colon and
  // at its end before a trailing one.
  const bool wantStart = size > 0 && text[0] == ':';
  const char *core = text + wantStart;
  std::size_t coreSize = size - wantStart;
  const bool wantEnd = coreSize > 0 && core[coreSize - 1] == ':';
  coreSize -= wantEnd;
  for (std::size_t i = 0; i < coreSize; ++i)
    if (core[i] == ':' || core[i] == ' ')
      return std::nullopt;
  if (coreSize == 0)
    return wantStart && wantEnd ? std::nullopt : std::optional(entryAt(map, 0));
  // The listing's first byte is a key's colon, which the text holds none of.
  const char *listing = map.listing.data();
  const char *const end = listing + map.listing.size();
  const auto first = static_cast<unsigned char>(core[0]);
  const auto last = static_cast<unsigned char>(core[coreSize - 1]);
  for (const char *block = listing; block + coreSize <= end; block += 64) {
    // A candidate is rare, so 64 places cost a few compares and a branch.
    if (!anyPlaceAt(block, coreSize, first, last))
      continue;
    for (const char *at = block; at < block + 64 && at + coreSize <= end; at += 32)
      for (std::uint32_t marks = placesAt(at, coreSize, first, last); marks != 0;
           marks &= marks - 1) {
        const char *place = at + std::countr_zero(marks);
        if (place + coreSize > end || std::memcmp(place, core, coreSize) != 0 ||
            !anchored(place, coreSize, wantStart, wantEnd))
          continue;
        // The key around the place, colons included.
        const char *start = place - 1, *stop = place + coreSize;
        while (*start != ':')
          --start;
        while (*stop != ':')
          ++stop;
        return entryAt(map, findRow(map, {start, static_cast<std::size_t>(stop + 1 - start)}));
      }
  }
  return std::nullopt;
}
