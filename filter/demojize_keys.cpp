#include "demojize_keys.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "codemap/hash.h"
#include "codemap/nametable.h"
#include "text/emoji.h"

namespace demojize {

// A name table (nametable.h) whose texts are the forms' code points without U+FE0F, each with a
// colon after it, and whose values are the positions of their names.
struct ClusterKeys {
  BuiltTable built;
  const std::string_view *names = nullptr;
};

namespace {

ClusterKeys kept;

} // namespace

const ClusterKeys &clusterKeys(const Codes &codes) {
  if (builtFor(kept.built, codes))
    return kept;
  // A form for each name of the chosen sets at most.
  std::size_t names = 0;
  for (std::size_t i = 0; i < codes.count; ++i)
    names += nameCount(static_cast<sets::Id>(codes.chosen[i]));
  std::size_t slots = 16;
  while (slots < 2 * names)
    slots *= 2;
  const std::size_t room = std::min<std::size_t>(names, 1 << 24),
                    textSize = (nameTableText(names, names * maxTonedPoints * 4) + 7) / 8 * 8;
  // The slots, the text and the names, in one block.
  char *memory = static_cast<char *>(
      rebuild(kept.built, codes,
              slots * sizeof(NameSlot) + textSize + room * sizeof(std::string_view), false));
  kept.names = nullptr;
  if (!memory)
    return kept;
  auto *slotMemory = reinterpret_cast<NameSlot *>(memory);
  char *text = memory + slots * sizeof(NameSlot);
  auto *keyNames = reinterpret_cast<std::string_view *>(text + textSize);
  NameTableBuilder builder{slotMemory, slots - 1, text, textSize};
  // Each chosen set in turn, its names of each form in its own order: the first that means the
  // form to the run is its name, never an alias.
  std::size_t count = 0;
  const auto offer = [&](const sets::Meaning &meaning, std::string_view name) {
    Hit hit;
    if (count == room || !lookUpInSets(codes, name, hit) || hit.meaning.emoji != meaning.emoji ||
        hit.meaning.first != meaning.first || hit.meaning.second != meaning.second)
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
      keyNames[count++] = name;
  };
  for (std::size_t i = 0; i < codes.count; ++i) {
    const auto id = static_cast<sets::Id>(codes.chosen[i]);
    std::string_view name;
    Hit hit;
    for (std::size_t k = 0, end = nameCount(id); k < end; ++k)
      if (nameAt(id, k, true, name, hit) && hit.meaning.emoji != noEmoji)
        offer(hit.meaning, name);
  }
  kept.built.table = {slotMemory, slots - 1, text};
  kept.names = keyNames;
  return kept;
}

std::string_view keyOf(const ClusterKeys &keys, const char *emoji, std::size_t size) {
  if (!keys.names || size == 0 || size > maxTonedPoints * 4)
    return {};
  char form[maxTonedPoints * 4 + 1 + nameTablePadding] = {};
  std::memcpy(form, emoji, size);
  form[size] = ':';
  const NameRecord *slot = findNameOutOfLine(keys.built.table, form, size + 1);
  return slot ? keys.names[slot->emoji | std::size_t{slot->tones} << 16] : std::string_view();
}

} // namespace demojize
