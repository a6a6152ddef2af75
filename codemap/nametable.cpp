#include "nametable.h"

#include <sys/mman.h>

#include <algorithm>

#include "catalogue/catalogue.h"
#include "setformat.h"

namespace {

using sets::Id;

// The room a name takes in the text: itself, its colon and zero bytes to a multiple of 8, at
// least 16.
std::size_t roomOf(std::size_t size) { return std::max<std::size_t>(16, (size + 1 + 7) / 8 * 8); }

} // namespace

void NameTableBuilder::add(const char *name, std::size_t size, std::uint16_t emoji,
                           std::uint8_t tones) {
  // Never fuller than that, whatever a file says of its names: a probe always ends.
  const std::size_t record = sizeof(NameRecord) + roomOf(size);
  if (size == 0 || size + 2 > maxKeySize || used + record + nameTablePadding > textSize ||
      8 * (filled + 1) > 5 * (mask + 1) || used / 8 >= std::size_t{1} << 24)
    return;
  // Written where the next record goes, its name with its colon, then looked up from there.
  char *const key = text + used + sizeof(NameRecord);
  std::memcpy(key, name, size);
  key[size] = ':';
  const std::uint32_t h = nametable::hashOf(key, size + 1);
  const std::uint8_t check = nametable::checkOf(h);
  std::size_t at = h & mask;
  for (; slots[at] != 0; at = (at + 1) & mask)
    if ((slots[at] & 0xFF) == check &&
        nametable::sameName(text + 8 * std::size_t{slots[at] >> 8} + sizeof(NameRecord), key,
                            size + 1)) {
      std::memset(key, 0, size + 1);
      return;
    }
  const NameRecord meaning = {emoji, tones, 0, 0};
  std::memcpy(text + used, &meaning, sizeof meaning);
  slots[at] = static_cast<std::uint32_t>(used / 8) << 8 | check;
  used += record;
  ++filled;
}

namespace {

// The order in which the sets give names: the chosen ones, then every other.
std::size_t setOrder(const Codes &codes, Id *order) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < codes.count; ++i)
    order[count++] = static_cast<Id>(codes.chosen[i]);
  for (std::size_t id = 0; id < sets::setCount; ++id) {
    bool chosen = false;
    for (std::size_t i = 0; i < codes.count; ++i)
      chosen = chosen || codes.chosen[i] == id;
    if (!chosen)
      order[count++] = static_cast<Id>(id);
  }
  return count;
}

constexpr NameSlot noSlots[1] = {};
constexpr char noText[maxKeySize + nameTablePadding] = {};
// A table that finds nothing.
constexpr NameTable noNames = {noSlots, 0, noText};

// The table in use, and the file it was read from where it was.
BuiltTable kept;
datafile::File keptFile;

} // namespace

std::size_t nameTableText(std::size_t count, std::size_t bytes) {
  return bytes + 24 * count + nameTablePadding;
}

NameTableSize nameTableSize(const Codes &codes, const sets::Set *const data[sets::setCount]) {
  std::size_t names = codes.aliases.count, bytes = 0;
  for (std::size_t i = 0; i < codes.aliases.count; ++i)
    bytes += sizeof(NameRecord) + roomOf(codes.aliases.list[i].name.size());
  names += entryCount(emojiCodeMap);
  bytes += classicNamesSize() + 24 * entryCount(emojiCodeMap);
  // Each name once: a set adds those that no set before it in their order has.
  for (std::size_t id = 1; id < sets::setCount; ++id)
    if (const sets::Set *set = data[id]) {
      names += std::min(set->newNames, set->count);
      bytes += set->namesEnd - set->names + 24 * std::size_t{set->count};
    }
  std::size_t slots = 16;
  while (5 * slots < 8 * names)
    slots *= 2;
  return {slots, bytes + nameTablePadding};
}

std::size_t buildNameTable(const Codes &codes, const sets::Set *const data[sets::setCount],
                           NameSlot *slots, std::size_t slotCount, char *text,
                           std::size_t textSize) {
  NameTableBuilder b{slots, slotCount - 1, text, textSize};
  // Each record added with its emoji's sequence placed in it, for -emojize's copy of a fixed size.
  const char *const first = emojiSequence(0).data();
  const auto add = [&](const char *name, std::size_t size, std::uint16_t emoji,
                       std::uint8_t tones) {
    const std::size_t at = b.used;
    b.add(name, size, emoji, tones);
    if (b.used == at || emoji >= emojiCount)
      return;
    const std::string_view sequence = emojiSequence(emoji);
    auto *record = reinterpret_cast<NameRecord *>(text + at);
    record->sequenceSize = static_cast<std::uint8_t>(sequence.size());
    record->sequenceAt = static_cast<std::int32_t>(sequence.data() - first);
  };
  for (std::size_t i = 0; i < codes.aliases.count; ++i) {
    const sets::Meaning &m = codes.aliases.list[i].meaning;
    const std::string_view name = codes.aliases.list[i].name;
    add(name.data(), name.size(), m.emoji, static_cast<std::uint8_t>(m.first | m.second << 4));
  }
  Id order[sets::setCount];
  const std::size_t sources = setOrder(codes, order);
  for (std::size_t k = 0; k < sources; ++k) {
    if (order[k] == sets::classic) {
      for (std::size_t row = 0; row < entryCount(emojiCodeMap); ++row) {
        const std::string_view key = classicEntry(row).key;
        add(key.data() + 1, key.size() - 2, emojiOfRow(row), 0);
      }
      continue;
    }
    const sets::Set *set = data[order[k]];
    if (!set)
      continue;
    // Each entry as sets::entryAt reads it, inline: this loop takes every name of every set. A
    // name of other bytes than a key's is added too, and never found: no candidate holds them.
    // Past the chosen sets, a name that a set before it in their order has is theirs already.
    const std::uint32_t skip = k < codes.count ? 0 : sets::format::shadowed;
    const unsigned char *e = set->data + set->entries;
    for (std::size_t i = 0; i < set->count; ++i, e += sets::format::entrySize) {
      const std::uint32_t word = datafile::read32(e);
      const std::uint32_t start = word & 0xFFFFFF;
      const std::size_t size = e[4];
      const auto emoji = static_cast<std::uint16_t>(e[6] | e[7] << 8);
      if ((word & skip) == 0 && std::uint64_t{set->names} + start + size <= set->namesEnd &&
          emoji < emojiCount && (e[5] & 0xF) <= 5 && e[5] >> 4 <= 5)
        add(reinterpret_cast<const char *>(set->data) + set->names + start, size, emoji, e[5]);
    }
  }
  return b.used;
}

bool madeNameTable(const unsigned char *d, std::size_t size, NameTable &table) {
  using namespace nametable::format;
  if (!datafile::checked(d, size, kind, fileName))
    return false;
  const std::uint32_t slots = datafile::read32(d + slotCountAt),
                      slotsAt = datafile::read32(d + slotsField),
                      textAt = datafile::read32(d + textField),
                      textEnd = datafile::read32(d + textEndField);
  // Sections in order and inside the file, the text followed by what a lookup reads past a name.
  if (slots < 2 || (slots & (slots - 1)) != 0 || slotsAt != datafile::headerSize ||
      textAt != std::uint64_t{slotsAt} + std::uint64_t{slots} * sizeof(NameSlot) ||
      textEnd < textAt || std::uint64_t{textEnd} + maxKeySize + nameTablePadding > size ||
      textAt % 8 != 0)
    return false;
  // Every slot, so that a lookup may trust them: a record inside the text with a meaning of the
  // catalogue's and its sequence inside the catalogue's, and an empty slot somewhere, where every
  // probe stops.
  const char *const first = emojiSequence(0).data();
  const std::string_view final = emojiName(emojiCount - 1);
  const auto sequences = static_cast<std::uint64_t>(final.data() + final.size() - first);
  const auto *slot = reinterpret_cast<const NameSlot *>(d + slotsAt);
  const unsigned char *const text = d + textAt;
  // A record read in one word: the checks of its fields in few operations, for each of the
  // default's 16384 slots at every start.
  static_assert(sizeof(NameRecord) == 8 && noEmoji == UINT16_MAX &&
                std::endian::native == std::endian::little);
  if (textEnd - textAt < sizeof(NameRecord))
    return false;
  const std::uint64_t last = std::uint64_t{textEnd} - textAt - sizeof(NameRecord);
  bool empty = false;
  for (std::uint32_t i = 0; i < slots; ++i) {
    if (slot[i] == 0) {
      empty = true;
      continue;
    }
    const std::uint64_t at = 8 * std::uint64_t{slot[i] >> 8};
    if (at > last)
      return false;
    std::uint64_t w;
    std::memcpy(&w, text + at, sizeof w);
    // The emoji one past noEmoji is 0; a tone n of 0 to 5 has bit 3 clear in n and n + 2; the
    // sequence starts inside the catalogue's, which its padding keeps readable for a fixed-size
    // copy.
    if (static_cast<std::uint16_t>(w + 1) > emojiCount || ((w | (w + 0x220000)) & 0x880000) != 0 ||
        (w & 0xFF000000) > std::uint64_t{maxKeyedSequenceSize} << 24 || (w >> 32) > sequences)
      return false;
  }
  if (!empty)
    return false;
  table = {slot, slots - 1, reinterpret_cast<const char *>(d + textAt)};
  return true;
}

bool builtFor(const BuiltTable &built, const Codes &codes) {
  return built.made && built.count == codes.count && built.aliases == codes.aliases.list &&
         built.aliasCount == codes.aliases.count &&
         std::memcmp(built.chosen, codes.chosen, codes.count) == 0;
}

void *rebuild(BuiltTable &built, const Codes &codes, std::size_t bytes, bool populate) {
  if (built.memory)
    munmap(built.memory, built.size);
  built = {noNames, true, {}, codes.count, codes.aliases.list, codes.aliases.count};
  std::memcpy(built.chosen, codes.chosen, codes.count);
  built.memory = bytes ? datafile::zeroed(bytes, populate) : nullptr;
  built.size = built.memory ? bytes : 0;
  return built.memory;
}

const NameTable &nameTable(const Codes &codes) {
  if (builtFor(kept, codes))
    return kept.table;
  if (keptFile.data)
    datafile::close(keptFile);
  // The sets in the order of sets::setName, with neither alias nor choice, as the build made it.
  if (classicOnly(codes) && datafile::open(nametable::format::kind, nametable::format::fileName,
                                           keptFile, dataDirectory())) {
    rebuild(kept, codes, 0);
    if (madeNameTable(keptFile.data, keptFile.size, kept.table))
      return kept.table;
  }
  const sets::Set *data[sets::setCount] = {};
  for (std::size_t id = 1; id < sets::setCount; ++id)
    data[id] = setData(static_cast<Id>(id));
  const NameTableSize size = nameTableSize(codes, data);
  char *memory =
      static_cast<char *>(rebuild(kept, codes, size.slots * sizeof(NameSlot) + size.text));
  if (!memory)
    return kept.table;
  auto *slots = reinterpret_cast<NameSlot *>(memory);
  char *text = memory + size.slots * sizeof(NameSlot);
  buildNameTable(codes, data, slots, size.slots, text, size.text);
  kept.table = {slots, size.slots - 1, text};
  return kept.table;
}

const NameRecord *findNameOutOfLine(const NameTable &table, const char *p, std::size_t size) {
  const std::uint32_t hash = nametable::hashOf(p, size);
  const std::uint8_t check = nametable::checkOf(hash);
  for (std::size_t at = hash & table.mask;; at = (at + 1) & table.mask) {
    const NameSlot slot = table.slots[at];
    if (slot == 0)
      return nullptr;
    const auto *record =
        reinterpret_cast<const NameRecord *>(table.text + 8 * std::size_t{slot >> 8});
    if ((slot & 0xFF) == check && nametable::sameName(record->name(), p, size))
      return record;
  }
}
