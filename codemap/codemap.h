#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The compiled-in shortcode table: 1508 entries, each a key (a name in single colons, ":smile:")
// and its emoji as UTF-8, which may be empty (":octocat:"). All of it, the hash index included, is
// laid out at compile time in read-only data: nothing is built when the process starts and nothing
// ever changes it.

struct Entry {
  std::string_view key;
  std::string_view value;
};

// Where one entry's key and value lie in the listing text.
struct Slot {
  std::uint16_t at;
  std::uint8_t keySize;
  std::uint8_t valueSize;
};

// Besides find and walk, the map keeps what the two listings of a walk write, laid out at compile
// time, so that writing either is one piece of read-only data rather than 1508 small copies.
struct CodeMap {
  // What a walk gives as the line "key value\n" per entry.
  std::string_view listing;
  // What a walk gives as each name (the key without its colons) followed by one space.
  std::string_view names;
  // One slot per entry, in walk order.
  std::span<const Slot> slots;
  // Open-addressing hash index over the slots; its size is a power of two.
  std::span<const std::uint16_t> index;
  // One sketch per entry, in walk order, of the bytes and byte pairs in its key.
  std::span<const std::uint64_t> sketches;
};

extern const CodeMap emojiCodeMap;

// No key is longer than this.
inline constexpr std::size_t maxKeySize = 38;

// The value stored under exactly `key` (byte-wise, colons included), or nullopt when no entry has
// that key. A present entry may hold an empty value.
std::optional<std::string_view> find(const CodeMap &map, std::string_view key);

// The first entry in walk order whose key contains `text` as a byte substring, colons included, or
// nullopt when none does: what a walk that stops at the first such key finds, in one pass over the
// sketches. `text` ends at its NUL byte, and is read no further than one byte past the longest
// key; the empty text matches the first entry.
std::optional<Entry> findContaining(const CodeMap &map, const char *text);

// The entry at position i of the walk order, i < slots.size().
inline Entry entryAt(const CodeMap &map, std::size_t i) {
  const Slot &slot = map.slots[i];
  const char *key = map.listing.data() + slot.at;
  return {{key, slot.keySize}, {key + slot.keySize + 1, slot.valueSize}};
}

// Calls visit(entry) once for every entry, in ascending byte order of the name (the table's own
// order, the same on every run), until visit returns false.
template <class Visit> void walk(const CodeMap &map, Visit visit) {
  for (std::size_t i = 0; i < map.slots.size(); ++i)
    if (!visit(entryAt(map, i)))
      return;
}
