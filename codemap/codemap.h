#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "hash.h"

// The compiled-in shortcode table: 1508 entries, each a key (a name in single colons, ":smile:")
// and its emoji as UTF-8, which may be empty (":octocat:"). All of it, the hash indexes included,
// is laid out at compile time in read-only data: nothing is built when the process starts and
// nothing ever changes it.

struct Entry {
  std::string_view key;
  std::string_view value;
};

// A perfect hash index, laid out at compile time: a key's hash picks a bucket, the bucket's choice
// turns the hash into the key's slot, and no two keys share a slot, so a lookup reads one slot.
struct HashIndex {
  // One per bucket; a power of two of them.
  std::span<const std::uint8_t> choices;
  // One per slot, a power of two of them: the position of an entry in walk order, or noRow.
  std::span<const std::uint16_t> rows;
};
inline constexpr std::uint16_t noRow = UINT16_MAX;

// Besides find and walk, the map keeps what the listing of a walk writes, laid out at compile
// time, so that writing it is one piece of read-only data rather than 1508 small copies.
struct CodeMap {
  // What a walk gives as the line "key value\n" per entry; followed in memory by listingPadding
  // readable bytes, so that a key or value can be read in whole words.
  std::string_view listing;
  // Where each entry's line starts in the listing, in walk order, and then the listing's size.
  std::span<const std::uint16_t> lines;
  // Over the keys.
  HashIndex keys;
  // Over the distinct values, each without U+FE0F and held by its first entry in walk order.
  HashIndex emojis;
};

extern const CodeMap emojiCodeMap;

// What a walk of emojiCodeMap gives as each name (the key without its colons) followed by one
// space, followed in memory by 64 zero bytes. No lookup reads it, so it is made from the listing
// at its first use, into memory that stays.
std::string_view classicNames();
// Its size, known without making it.
std::size_t classicNamesSize();

inline constexpr std::size_t listingPadding = 64;

// No key of this table is longer than these, nor any value.
inline constexpr std::size_t maxClassicKeySize = 38;
inline constexpr std::size_t maxValueSize = 27;
// No key of any set (sets.h) nor of an alias is longer, colons included: every path that reads a
// key has room for this.
inline constexpr std::size_t maxKeySize = 78;
// No value has more code points than this, U+FE0F left out.
inline constexpr std::size_t maxEmojiPoints = 7;

// The value stored under exactly `key` (byte-wise, colons included), or nullopt when no entry has
// that key. A present entry may hold an empty value.
std::optional<std::string_view> find(const CodeMap &map, std::string_view key);

// The position in walk order of the entry with exactly `key`, or noRow when no entry has it.
std::uint16_t findRow(const CodeMap &map, std::string_view key);

// As find and findRow for the key of `size` bytes at `key`, size ≤ maxClassicKeySize, but faster:
// they read whole words, so the memory from `key` must be readable for at least paddedKeySize
// bytes. Inline (below), for the filters' hot loops.
inline constexpr std::size_t paddedKeySize = 40;
inline std::optional<std::string_view> findPadded(const CodeMap &map, const char *key,
                                                  std::size_t size);
inline std::uint16_t findRowPadded(const CodeMap &map, const char *key, std::size_t size);
// As findRowPadded for a text of 3 bytes or more that holds a colon at each end and none between,
// as the filters' candidates do: then no key of another size matches its bytes, and the lookup
// need not read where the key ends.
inline std::uint16_t findCandidateRowPadded(const CodeMap &map, const char *key, std::size_t size);

// The reverse lookup: the first entry in walk order whose value, with every U+FE0F left out, is
// exactly `emoji` (byte-wise), or nullopt when none is. So every name of a shared value gives the
// first of them in ascending byte order; an empty `emoji` is never found. No two distinct values
// are the same without U+FE0F, so the answer's value is the only one that matches.
std::optional<Entry> findEmoji(const CodeMap &map, std::string_view emoji);
// The same for `size` bytes at `emoji`, size ≤ paddedKeySize, whose memory must be readable for at
// least paddedKeySize bytes: faster, as it reads whole words.
std::optional<Entry> findEmojiPadded(const CodeMap &map, const char *emoji, std::size_t size);

// The first entry in walk order whose key contains `text` as a byte substring, colons included, or
// nullopt when none does: what a walk that stops at the first such key finds, in one pass over the
// names (classicNames: `map` is emojiCodeMap). `text` ends at its NUL byte, and is read no further
// than one byte past the longest key; the empty text matches the first entry.
std::optional<Entry> findContaining(const CodeMap &map, const char *text);

inline std::size_t entryCount(const CodeMap &map) { return map.lines.size() - 1; }

// The entry at position i of the walk order, i < entryCount(map).
inline Entry entryAt(const CodeMap &map, std::size_t i) {
  const char *line = map.listing.data() + map.lines[i];
  const char *end = map.listing.data() + map.lines[i + 1] - 1; // at its newline
  // The key ends at the line's first space, found a word at a time inside the listing's padding;
  // most keys end within two words, which are looked at without a branch between them.
  const auto spaces = [&](std::size_t at) {
    const std::uint64_t x = hashing::wordAt(line + at) ^ 0x2020202020202020u;
    return (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
  };
  const auto offset = [](std::uint64_t marks) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  };
  std::size_t keySize = 16;
  if (const std::uint64_t near = spaces(0), far = spaces(8); near | far) {
    keySize = offset(near) + (near == 0) * offset(far);
  } else {
    while (!spaces(keySize))
      keySize += 8;
    keySize += offset(spaces(keySize));
  }
  const char *value = line + keySize + 1;
  return {{line, keySize}, {value, static_cast<std::size_t>(end - value)}};
}

// Calls visit(entry) once for every entry, in ascending byte order of the name (the table's own
// order, the same on every run), until visit returns false.
template <class Visit> void walk(const CodeMap &map, Visit visit) {
  for (std::size_t i = 0; i < entryCount(map); ++i)
    if (!visit(entryAt(map, i)))
      return;
}

// The row in an index's slot for a hash, the index of `Buckets` buckets (hash.h).
template <std::size_t Buckets> inline std::uint16_t rowAt(const HashIndex &index, std::uint32_t h) {
  return index.rows[hashing::slotOf(h, index.choices[h & (Buckets - 1)])];
}

[[gnu::always_inline]] inline std::uint16_t findRowPadded(const CodeMap &map, const char *key,
                                                          std::size_t size) {
  const std::uint16_t row =
      rowAt<hashing::keyBuckets>(map.keys, hashing::hashOf(size, hashing::blocksAt(key, size)));
  if (row == noRow)
    return noRow;
  // The line starts with the key and a space; the listing's padding covers the words read.
  const char *line = map.listing.data() + map.lines[row];
  return line[size] == ' ' && hashing::samePadded(line, key, size) ? row : noRow;
}

[[gnu::always_inline]] inline std::uint16_t
findCandidateRowPadded(const CodeMap &map, const char *key, std::size_t size) {
  const std::uint16_t row =
      rowAt<hashing::keyBuckets>(map.keys, hashing::hashOf(size, hashing::blocksAt(key, size)));
  // A longer key holds no colon where the text's last one is, a shorter one has its last colon
  // where the text holds none: only the key of the same size can match all its bytes.
  return row != noRow && hashing::samePadded(map.listing.data() + map.lines[row], key, size)
             ? row
             : noRow;
}

[[gnu::always_inline]] inline std::optional<std::string_view>
findPadded(const CodeMap &map, const char *key, std::size_t size) {
  const std::uint16_t row = findRowPadded(map, key, size);
  if (row == noRow)
    return std::nullopt;
  const char *value = map.listing.data() + map.lines[row] + size + 1;
  return std::string_view(value, map.listing.data() + map.lines[row + 1] - 1 - value);
}
