/*
 * Turns a set's data file into a Set and answers lookups in it by name and by meaning. open reads
 * the file and fromMemory checks its layout, after which a Set is only offsets into those bytes.
 * Both lookups are binary searches that decode entries through entryAt: find over the entries in
 * name order, namesOf over the by-emoji positions, compared as packed integers.
 */
#include "sets.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "setformat.h"

namespace sets {

using namespace format;
using datafile::read32;

std::size_t setNamed(std::string_view name) {
  std::size_t i = 0;
  while (i < setCount && setName(i) != name)
    ++i;
  return i;
}

bool isName(std::string_view name) {
  if (name.empty() || name.size() > maxNameSize)
    return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-'))
      return false;
  return true;
}

// Sums are taken in 64 bits, so large 32-bit fields can't wrap round to a matching offset. With 10
// names, byEmoji must be entries + 80 and names must be byEmoji + 20. `set` is assigned only once
// all checks pass.
bool fromMemory(const unsigned char *d, std::size_t size, std::string_view name, Set &set) {
  if (!datafile::checked(d, size, kind, name))
    return false;
  const Set s{d,
              size,
              read32(d + nameCountAt),
              read32(d + entriesAt),
              read32(d + orderAt),
              read32(d + namesAt),
              read32(d + namesEndAt),
              read32(d + newNamesAt)};
  // The sections in their order, each wholly inside the file.
  if (s.entries != datafile::headerSize ||
      s.byEmoji != std::uint64_t{s.entries} + std::uint64_t{s.count} * entrySize ||
      s.names != std::uint64_t{s.byEmoji} + std::uint64_t{s.count} * 2 || s.namesEnd < s.names ||
      std::uint64_t{s.namesEnd} + namesPadding > size)
    return false;
  set = s;
  return true;
}

bool open(Id id, Set &set, const char *dir) {
  datafile::File file;
  if (id == classic || !datafile::open(kind, setName(id), file, dir))
    return false;
  // On success the file stays mapped, since set.data points into it; only a refused one is closed.
  if (fromMemory(file.data, file.size, setName(id), set))
    return true;
  datafile::close(file);
  return false;
}

// `name` and `meaning` are written even where the result is false. The caller keeps i below
// set.count.
bool entryAt(const Set &set, std::size_t i, std::string_view &name, Meaning &meaning) {
  const unsigned char *e = set.data + set.entries + entrySize * i;
  const std::uint64_t start = std::uint64_t{set.names} + (read32(e) & 0xFFFFFF);
  const std::size_t size = e[4];
  const unsigned first = e[5] & 0xF, second = e[5] >> 4;
  meaning = {static_cast<std::uint16_t>(e[6] | e[7] << 8), static_cast<std::uint8_t>(first),
             static_cast<std::uint8_t>(second)};
  const bool inside = start + size <= set.namesEnd;
  // Outside the name text, the name is empty: never read there.
  name = inside ? std::string_view(reinterpret_cast<const char *>(set.data + start), size)
                : std::string_view();
  // A second tone without a first is refused too.
  return inside && size > 0 && meaning.emoji < emojiCount && first <= 5 && second <= 5 &&
         (first != 0 || second == 0);
}

bool find(const Set &set, std::string_view name, Meaning &meaning) {
  // The first entry whose name is not below `name`.
  std::size_t low = 0, high = set.count;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    std::string_view here;
    entryAt(set, mid, here, meaning); // a damaged one compares as the empty name
    (here < name ? low = mid + 1 : high = mid);
  }
  // Read again, as the last entry probed need not be the one at low; `meaning` holds a probe's
  // leftovers where this fails.
  std::string_view found;
  return low < set.count && entryAt(set, low, found, meaning) && found == name;
}

namespace {

// Emoji 3 with tones 2 and 5 gives 0x352; no meaning reaches ~0u.
unsigned keyOf(const Meaning &m) { return unsigned{m.emoji} << 8 | m.first | m.second << 4; }

// The meaning of the entry at by-emoji position k, or one that sorts after every meaning.
unsigned keyAt(const Set &set, std::size_t k) {
  // The stored position may be any 16-bit value, hence the check against set.count before entryAt.
  const std::size_t i = byEmojiAt(set, k);
  std::string_view name;
  Meaning meaning;
  return i < set.count && entryAt(set, i, name, meaning) ? keyOf(meaning) : ~0u;
}

} // namespace

std::size_t byEmojiAt(const Set &set, std::size_t k) {
  const unsigned char *at = set.data + set.byEmoji + 2 * k;
  return at[0] | at[1] << 8;
}

Run namesOf(const Set &set, const Meaning &meaning) {
  const unsigned key = keyOf(meaning);
  std::size_t low = 0, high = set.count;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    (keyAt(set, mid) < key ? low = mid + 1 : high = mid);
  }
  // low is the first position whose key is not below the one sought; the run grows from there
  // while keys are equal.
  Run run{low, low};
  while (run.last < set.count && keyAt(set, run.last) == key)
    ++run.last;
  return run;
}

} // namespace sets
