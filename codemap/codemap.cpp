#include "codemap.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// One extra byte stays NUL, so the loose search can hand the listing to strstr.
constexpr std::array<char, listingSize + 1> listingText = [] {
  std::array<char, listingSize + 1> text{};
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

constinit const CodeMap emojiCodeMap = {
    {listingText.data(), listingSize}, {namesText.data(), namesSize}, slotTable, indexTable};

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

std::optional<Entry> findContaining(const CodeMap &map, const char *text) {
  // One vectorised scan of the whole listing, rather than one search per key; a hit counts only
  // when it lies wholly inside a key, and the first such hit belongs to the first such entry.
  const char *listing = map.listing.data();
  const std::size_t textSize = std::strlen(text);
  for (const char *hit = std::strstr(listing, text); hit; hit = std::strstr(hit + 1, text)) {
    const std::size_t at = static_cast<std::size_t>(hit - listing);
    const auto line =
        std::upper_bound(map.slots.begin(), map.slots.end(), at,
                         [](std::size_t offset, const Slot &slot) { return offset < slot.at; }) -
        1;
    if (at + textSize <= std::size_t{line->at} + line->keySize)
      return entryAt(map, static_cast<std::size_t>(line - map.slots.begin()));
  }
  return std::nullopt;
}
