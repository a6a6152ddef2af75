#include "codemap.h"

#include <array>

namespace {

struct Row {
  std::string_view key;
  std::string_view value;
};

constexpr Row rows[] = {
#include "table.inc"
};
constexpr std::size_t rowCount = std::size(rows);

constexpr std::string_view nameOf(std::string_view key) { return key.substr(1, key.size() - 2); }

// Sorted names make the walk order fixed and, being strictly ascending, prove the keys unique.
constexpr bool wellFormed() {
  for (std::size_t i = 0; i < rowCount; ++i) {
    std::string_view key = rows[i].key;
    if (key.size() < 3 || key.front() != ':' || key.back() != ':' || key.size() > maxKeySize ||
        rows[i].value.size() > 255)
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
static_assert(listingSize <= UINT16_MAX, "slot offsets are 16 bits");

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

constexpr std::array<char, listingSize> listingText = [] {
  std::array<char, listingSize> text{};
  std::size_t at = 0;
  for (const Row &row : rows) {
    append(text, at, row.key);
    append(text, at, " ");
    append(text, at, row.value);
    append(text, at, "\n");
  }
  return text;
}();

constexpr std::array<char, namesSize> namesText = [] {
  std::array<char, namesSize> text{};
  std::size_t at = 0;
  for (const Row &row : rows) {
    append(text, at, nameOf(row.key));
    append(text, at, " ");
  }
  return text;
}();

constexpr std::array<Slot, rowCount> slotTable = [] {
  std::array<Slot, rowCount> slots{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < rowCount; ++i) {
    slots[i] = {static_cast<std::uint16_t>(at), static_cast<std::uint8_t>(rows[i].key.size()),
                static_cast<std::uint8_t>(rows[i].value.size())};
    at += rows[i].key.size() + 1 + rows[i].value.size() + 1;
  }
  return slots;
}();

// FNV-1a: a few instructions a byte, and the same function builds the index and probes it.
constexpr std::uint32_t hash(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (char c : bytes)
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// A 64-bit sketch of the bytes and byte pairs in a text: a key can contain a text only if the key's
// sketch has every bit of the text's, so one AND rules out nearly every key that does not. The
// multipliers were picked for few false candidates over texts that no key contains.
constexpr std::uint64_t bit(std::uint32_t bytes, std::uint32_t multiplier) {
  return std::uint64_t{1} << ((bytes * multiplier) >> 26);
}
constexpr std::uint64_t sketch(std::string_view text) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t c = static_cast<unsigned char>(text[i]);
    bits |= bit(c, 0xF73DA43Bu);
    if (i > 0)
      bits |= bit(static_cast<unsigned char>(text[i - 1]) << 8 | c, 0x8C8B222Du);
  }
  return bits;
}

constexpr std::array<std::uint64_t, rowCount> sketchTable = [] {
  std::array<std::uint64_t, rowCount> sketches{};
  for (std::size_t i = 0; i < rowCount; ++i)
    sketches[i] = sketch(rows[i].key);
  return sketches;
}();

constexpr std::uint16_t noEntry = UINT16_MAX;
constexpr std::size_t indexSize = 4096;
static_assert(rowCount < noEntry && rowCount < indexSize / 2);

constexpr std::array<std::uint16_t, indexSize> indexTable = [] {
  std::array<std::uint16_t, indexSize> index{};
  index.fill(noEntry);
  for (std::size_t i = 0; i < rowCount; ++i) {
    std::size_t h = hash(rows[i].key) & (indexSize - 1);
    while (index[h] != noEntry)
      h = (h + 1) & (indexSize - 1);
    index[h] = static_cast<std::uint16_t>(i);
  }
  return index;
}();

} // namespace

constinit const CodeMap emojiCodeMap = {{listingText.data(), listingSize},
                                        {namesText.data(), namesSize},
                                        slotTable,
                                        indexTable,
                                        sketchTable};

std::optional<std::string_view> find(const CodeMap &map, std::string_view key) {
  const std::size_t mask = map.index.size() - 1;
  for (std::size_t h = hash(key) & mask;; h = (h + 1) & mask) {
    const std::uint16_t i = map.index[h];
    if (i == noEntry)
      return std::nullopt;
    const Entry entry = entryAt(map, i);
    if (entry.key == key)
      return entry.value;
  }
}

namespace {

// Keys are short, so a plain search beats a library call that sets up for long texts.
bool contains(std::string_view key, std::string_view text) {
  for (std::size_t at = 0; at + text.size() <= key.size(); ++at) {
    std::size_t same = 0;
    while (same < text.size() && key[at + same] == text[same])
      ++same;
    if (same == text.size())
      return true;
  }
  return false;
}

} // namespace

std::optional<Entry> findContaining(const CodeMap &map, const char *text) {
  // Argument words may be as long as the system allows; a text longer than any key is in none.
  std::size_t size = 0;
  while (size <= maxKeySize && text[size] != '\0')
    ++size;
  if (size > maxKeySize)
    return std::nullopt;
  const std::string_view wanted(text, size);
  const std::uint64_t bits = sketch(wanted);
  for (std::size_t i = 0; i < map.sketches.size(); ++i)
    if ((map.sketches[i] & bits) == bits) {
      const Entry entry = entryAt(map, i);
      if (contains(entry.key, wanted))
        return entry;
    }
  return std::nullopt;
}
