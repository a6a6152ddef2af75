#include "demojize_keys.h"

#include <sys/mman.h>

#include <cstring>

#include "catalogue/catalogue.h"
#include "codemap/hash.h"

namespace demojize {

// A record in the text: the emoji's bytes (a byte of size, then maxEmojiBytes of them) and its
// key (a byte of size, then maxKeySize bytes): fixed sizes, so that both can be read in whole
// words.
inline constexpr std::size_t maxEmojiBytes = maxTonedPoints * 4 + 16;
inline constexpr std::size_t recordSize = 1 + maxEmojiBytes + 1 + maxKeySize;

struct ClusterKeys {
  std::uint32_t *slots = nullptr; // a record's place + 1, or 0 for none
  std::size_t mask = 0;
  char *records = nullptr;
  std::size_t count = 0, room = 0, bytes = 0;
  // What they were built for.
  std::uint8_t chosen[sets::setCount] = {};
  std::size_t chosenCount = 0;
  bool built = false;
};

namespace {

ClusterKeys kept;

void *zeroed(std::size_t size) {
  void *at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return at == MAP_FAILED ? nullptr : at;
}

// The slot of the emoji's bytes: the one that holds them, or the empty one where they would go.
std::uint32_t &slotOf(const ClusterKeys &keys, const char *emoji, std::size_t size) {
  const hashing::Blocks blocks = hashing::blocksAt(emoji, size);
  for (std::size_t at = hashing::hashOf(size, blocks) & keys.mask;; at = (at + 1) & keys.mask) {
    std::uint32_t &slot = keys.slots[at];
    if (slot == 0)
      return slot;
    const char *record = keys.records + (slot - 1) * std::size_t{recordSize};
    if (static_cast<unsigned char>(record[0]) == size &&
        hashing::samePadded(record + 1, emoji, size))
      return slot;
  }
}

// Adds a form and its name, unless a name came first for it.
void add(const sets::Meaning &meaning, std::string_view name) {
  if (kept.count == kept.room || name.size() + 2 > maxKeySize)
    return;
  char sequence[maxTonedSize];
  const std::string_view form = sequenceOf(meaning, 0, sequence);
  char *record = kept.records + kept.count * recordSize;
  std::size_t size = 0;
  for (std::size_t i = 0; i < form.size();)
    if (hashing::isSelectorAt(form, i))
      i += 3;
    else
      record[1 + size++] = form[i++];
  std::uint32_t &slot = slotOf(kept, record + 1, size);
  if (slot != 0) {
    std::memset(record, 0, recordSize);
    return;
  }
  record[0] = static_cast<char>(size);
  char *key = record + 1 + maxEmojiBytes;
  key[0] = static_cast<char>(name.size() + 2);
  key[1] = ':';
  std::memcpy(key + 2, name.data(), name.size());
  key[name.size() + 2] = ':';
  slot = static_cast<std::uint32_t>(++kept.count);
}

} // namespace

const ClusterKeys &clusterKeys(const Codes &codes) {
  if (kept.built && kept.chosenCount == codes.count &&
      std::memcmp(kept.chosen, codes.chosen, codes.count) == 0)
    return kept;
  if (kept.slots) {
    munmap(kept.slots, (kept.mask + 1) * sizeof(std::uint32_t));
    munmap(kept.records, kept.bytes);
  }
  kept = {};
  kept.built = true;
  kept.chosenCount = codes.count;
  std::memcpy(kept.chosen, codes.chosen, codes.count);
  // A form for each name of the chosen sets at most.
  std::size_t names = 0;
  for (std::size_t i = 0; i < codes.count; ++i)
    if (const sets::Set *set = setData(static_cast<sets::Id>(codes.chosen[i])))
      names += set->count;
    else
      names += entryCount(emojiCodeMap);
  std::size_t slots = 16;
  while (slots < 2 * names)
    slots *= 2;
  kept.slots = static_cast<std::uint32_t *>(zeroed(slots * sizeof(std::uint32_t)));
  kept.bytes = names * recordSize;
  kept.records = static_cast<char *>(zeroed(kept.bytes));
  if (!kept.slots || !kept.records) {
    kept.slots = nullptr;
    kept.mask = 0;
    return kept;
  }
  kept.mask = slots - 1;
  kept.room = names;
  // Each chosen set in turn, its names of each form in its own order: the first that means the
  // form to the run is the one nameFor gives.
  const auto offer = [&](const sets::Meaning &meaning, std::string_view name) {
    Hit hit;
    if (lookUpInSets(codes, name, hit) && hit.meaning.emoji == meaning.emoji &&
        hit.meaning.first == meaning.first && hit.meaning.second == meaning.second)
      add(meaning, name);
  };
  for (std::size_t i = 0; i < codes.count; ++i) {
    const auto id = static_cast<sets::Id>(codes.chosen[i]);
    if (id == sets::classic) {
      for (std::size_t row = 0; row < entryCount(emojiCodeMap); ++row)
        if (const std::uint16_t emoji = emojiOfRow(row); emoji != noEmoji) {
          const std::string_view key = entryAt(emojiCodeMap, row).key;
          offer({emoji}, {key.data() + 1, key.size() - 2});
        }
      continue;
    }
    const sets::Set *set = setData(id);
    for (std::size_t k = 0; set && k < set->count; ++k) {
      std::string_view name;
      sets::Meaning meaning;
      if (sets::entryAt(*set, sets::byEmojiAt(*set, k), name, meaning) && sets::isName(name))
        offer(meaning, name);
    }
  }
  return kept;
}

std::string_view keyOf(const ClusterKeys &keys, const char *emoji, std::size_t size) {
  if (!keys.slots || size == 0 || size > maxTonedPoints * 4)
    return {};
  const std::uint32_t slot = slotOf(keys, emoji, size);
  if (slot == 0)
    return {};
  const char *key = keys.records + (slot - 1) * std::size_t{recordSize} + 1 + maxEmojiBytes;
  return {key + 1, static_cast<unsigned char>(key[0])};
}

} // namespace demojize
