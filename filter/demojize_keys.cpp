#include "demojize_keys.h"

#include <sys/mman.h>

#include <cstring>

#include "catalogue/catalogue.h"
#include "codemap/hash.h"
#include "codemap/nametable.h"
#include "text/emoji.h"

namespace demojize {

// A name table (nametable.h) whose texts are the forms' code points without U+FE0F, each with a
// colon after it, and whose values are the positions of their names.
struct ClusterKeys {
  NameTable table;
  std::string_view *names = nullptr;
  std::size_t slotsSize = 0, textSize = 0, room = 0;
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

} // namespace

const ClusterKeys &clusterKeys(const Codes &codes) {
  if (kept.built && kept.chosenCount == codes.count &&
      std::memcmp(kept.chosen, codes.chosen, codes.count) == 0)
    return kept;
  if (kept.names) {
    munmap(const_cast<NameSlot *>(kept.table.slots), kept.slotsSize);
    munmap(const_cast<char *>(kept.table.text), kept.textSize);
    munmap(kept.names, kept.room * sizeof(std::string_view));
  }
  kept = {};
  kept.built = true;
  kept.chosenCount = codes.count;
  std::memcpy(kept.chosen, codes.chosen, codes.count);
  // A form for each name of the chosen sets at most.
  std::size_t names = 0;
  for (std::size_t i = 0; i < codes.count; ++i) {
    const sets::Set *set = setData(static_cast<sets::Id>(codes.chosen[i]));
    names += set ? set->count : entryCount(emojiCodeMap);
  }
  std::size_t slots = 16;
  while (slots < 2 * names)
    slots *= 2;
  kept.slotsSize = slots * sizeof(NameSlot);
  kept.textSize = nameTableText(names, names * maxTonedPoints * 4);
  kept.room = std::min<std::size_t>(names, 1 << 24);
  auto *slotMemory = static_cast<NameSlot *>(zeroed(kept.slotsSize));
  auto *text = static_cast<char *>(zeroed(kept.textSize));
  kept.names = static_cast<std::string_view *>(zeroed(kept.room * sizeof(std::string_view)));
  if (!slotMemory || !text || !kept.names) {
    kept = {};
    kept.built = true;
    return kept;
  }
  NameTableBuilder builder{slotMemory, slots - 1, text, kept.textSize};
  // Each chosen set in turn, its names of each form in its own order: the first that means the
  // form to the run is its name, never an alias.
  std::size_t count = 0;
  const auto offer = [&](const sets::Meaning &meaning, std::string_view name) {
    Hit hit;
    if (count == kept.room || !lookUpInSets(codes, name, hit) ||
        hit.meaning.emoji != meaning.emoji || hit.meaning.first != meaning.first ||
        hit.meaning.second != meaning.second)
      return;
    char sequence[maxTonedSize], form[maxTonedSize];
    const std::string_view emoji = sequenceOf(meaning, 0, sequence);
    std::size_t size = 0;
    for (std::size_t i = 0; i < emoji.size();)
      if (isSelectorAt(emoji, i))
        i += 3;
      else
        form[size++] = emoji[i++];
    const std::size_t filled = builder.filled;
    builder.add(form, size, static_cast<std::uint16_t>(count),
                static_cast<std::uint8_t>(count >> 16));
    if (builder.filled > filled)
      kept.names[count++] = name;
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
  kept.table = {slotMemory, slots - 1, text};
  return kept;
}

std::string_view keyOf(const ClusterKeys &keys, const char *emoji, std::size_t size) {
  if (!keys.names || size == 0 || size > maxTonedPoints * 4)
    return {};
  char form[maxTonedPoints * 4 + 1 + nameTablePadding] = {};
  std::memcpy(form, emoji, size);
  form[size] = ':';
  const NameRecord *slot = findNameOutOfLine(keys.table, form, size + 1);
  return slot ? keys.names[slot->emoji | std::size_t{slot->tones} << 16] : std::string_view();
}

} // namespace demojize
