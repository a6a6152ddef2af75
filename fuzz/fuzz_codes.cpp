// libFuzzer target: the input is a shortcode set's data file, the table of every name (all.names)
// or an aliases file, mangled. Its first byte says which (its low two bits) and whether to set a
// data file's checksum right first, so that the checks behind the checksum are reached too (bit
// 2); the rest is the file, a data file's header naming it. What must hold: a data file is
// refused, or every entry read from it, every lookup and the table built over it stay inside it,
// end, and give names that a key may hold; an aliases file gives aliases of good names in order,
// and its left-out lines in order.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "codemap/aliases.h"
#include "codemap/nametable.h"
#include "codemap/setformat.h"

namespace {

void require(bool holds) {
  if (!holds)
    std::abort();
}

void set(const std::vector<unsigned char> &file) {
  std::string_view name;
  if (file.size() >= datafile::headerSize) {
    name = {reinterpret_cast<const char *>(file.data()) + datafile::nameAt, datafile::nameRoom};
    name = name.substr(0, name.find('\0'));
  }
  sets::Set data;
  if (!sets::fromMemory(file.data(), file.size(), name, data))
    return;
  const auto inside = [&](std::string_view text) {
    const auto *at = reinterpret_cast<const unsigned char *>(text.data());
    return text.empty() || (at >= file.data() && at + text.size() <= file.data() + file.size());
  };
  for (std::size_t i = 0; i < data.count && i < 4096; ++i) {
    std::string_view entry;
    sets::Meaning meaning;
    const bool good = sets::entryAt(data, i, entry, meaning);
    require(inside(entry) && (!good || meaning.emoji < emojiCount));
    sets::Meaning found;
    if (good)
      sets::find(data, entry, found);
    const sets::Run run = sets::namesOf(data, meaning);
    require(run.first <= run.last && run.last <= data.count);
  }
  // The table that -emojize builds over it, as the only set beside classic.
  const Codes codes;
  const sets::Set *sources[sets::setCount] = {nullptr, &data};
  const NameTableSize size = nameTableSize(codes, sources);
  std::vector<NameSlot> slots(size.slots);
  std::vector<char> text(size.text);
  buildNameTable(codes, sources, slots.data(), size.slots, text.data(), size.text);
  const NameTable table{slots.data(), size.slots - 1, text.data()};
  char key[maxKeySize + nameTablePadding] = "smile:";
  require(findNameOutOfLine(table, key, 6) != nullptr);
}

void names(const std::vector<unsigned char> &file) {
  NameTable table;
  if (!madeNameTable(file.data(), file.size(), table))
    return;
  // Keys of every size, so that probes of every length run and end.
  char key[maxKeySize + nameTablePadding] = {};
  for (std::size_t size = 2; size < maxKeySize; ++size) {
    for (std::size_t i = 0; i + 1 < size; ++i)
      key[i] = static_cast<char>('a' + (size + i) % 26);
    key[size - 1] = ':';
    if (const NameRecord *slot = findNameOutOfLine(table, key, size))
      require(slot->emoji < emojiCount || slot->emoji == noEmoji);
  }
}

void aliasesOf(const std::vector<unsigned char> &file) {
  const auto resolve = [](void *, std::string_view name, sets::Meaning &meaning) {
    meaning = {static_cast<std::uint16_t>(name.size() % emojiCount)};
    return name.size() % 3 != 0;
  };
  const aliases::Aliases read = aliases::fromText(
      {reinterpret_cast<const char *>(file.data()), file.size()}, resolve, nullptr);
  for (std::size_t i = 0; i < read.count; ++i) {
    const aliases::Alias &alias = read.list[i];
    require(sets::isName(alias.name) && alias.name.size() <= aliases::maxAliasSize &&
            alias.meaning.emoji < emojiCount);
    require(i == 0 || read.list[i - 1].name < alias.name);
    require(aliases::find(read, alias.name) == &alias);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < read.lineCount; ++i) {
    require(i == 0 || read.lines[i - 1].number < read.lines[i].number);
    kept += read.lines[i].reason == aliases::Reason::kept;
  }
  require(kept == read.count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  // A heap copy of exactly the file's size, so that any read past it is caught.
  std::vector<unsigned char> file(data + 1, data + size);
  if ((data[0] & 4) && file.size() >= datafile::headerSize && file.size() % 8 == 0) {
    const std::uint64_t sum = datafile::checksum(file.data(), file.size());
    datafile::write32(file.data() + datafile::checksumAt, static_cast<std::uint32_t>(sum));
    datafile::write32(file.data() + datafile::checksumAt + 4,
                      static_cast<std::uint32_t>(sum >> 32));
  }
  switch (data[0] & 3) {
  case 0:
    set(file);
    break;
  case 1:
    names(file);
    break;
  default:
    aliasesOf(file);
  }
  return 0;
}
