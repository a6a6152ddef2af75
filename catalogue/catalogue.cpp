#include "catalogue.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "codemap/codemap.h"
#include "codemap/rows.h"
#include "text/emoji.h"
#include "text/utf8.h"

namespace {

// How an emoji takes a skin tone: not at all, on its first code point, or on its first and its last
// (the two persons of 🧑‍🤝‍🧑); and whether its persons may take two tones.
enum Tone : std::uint8_t { untoned = 0, toneFirst = 1, toneEach = 2, twoTones = 4 };

struct Row {
  std::string_view sequence, name;
  std::uint8_t version, tone;
};
constexpr Row rows[] = {
#include "emoji.inc"
};
static_assert(std::size(rows) == emojiCount);
static_assert([] {
  std::size_t count = 0;
  for (const Row &row : rows)
    count += row.tone != untoned;
  return count;
}() == tonedEmojiCount);

struct Subgroup {
  std::string_view group, name;
  std::uint16_t first;
};
constexpr Subgroup subgroupRows[] = {
#include "groups.inc"
};
static_assert(std::size(subgroupRows) == subgroupCount);

// The emoji whose two-tone forms tone another sequence than their own (🤝: 🫱‍🫲), or go by
// another name ("kiss: person, person").
struct Pair {
  std::uint16_t emoji;
  std::string_view sequence, name;
};
constexpr Pair pairRows[] = {
#include "tones.inc"
};

struct Range {
  char32_t first, last;
};
constexpr Range presentationRanges[] = {
#include "presentation.inc"
};

using shortcodes::rowCount;

// Each emoji's sequence and then its name, one after another in one pool.
struct Record {
  std::uint16_t at;
  std::uint8_t sequenceSize : 5, tone : 3;
  std::uint8_t nameSize;
};

constexpr std::size_t poolSize = [] {
  std::size_t size = 0;
  for (const Row &row : rows)
    size += row.sequence.size() + row.name.size();
  return size;
}();
static_assert(poolSize <= UINT16_MAX, "pool offsets are 16 bits");

constexpr std::array<char, poolSize + sequencePadding> pool = [] {
  std::array<char, poolSize + sequencePadding> bytes{};
  std::size_t at = 0;
  for (const Row &row : rows)
    for (std::string_view part : {row.sequence, row.name})
      for (char c : part)
        bytes[at++] = c;
  return bytes;
}();

constexpr std::array<Record, emojiCount> records = [] {
  std::array<Record, emojiCount> out{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < emojiCount; ++i) {
    out[i] = {static_cast<std::uint16_t>(at), static_cast<std::uint8_t>(rows[i].sequence.size()),
              rows[i].tone, static_cast<std::uint8_t>(rows[i].name.size())};
    at += rows[i].sequence.size() + rows[i].name.size();
  }
  return out;
}();
static_assert([] {
  for (const Row &row : rows)
    if (row.sequence.size() > 31 || row.name.size() > UINT8_MAX)
      return false;
  return true;
}());

// Each emoji's Emoji version as an index into the few versions there are, five bits an emoji: a
// byte an emoji would cost some 700 bytes more.
constexpr unsigned versionBits = 5;
constexpr std::uint8_t versionMask = (1u << versionBits) - 1;
struct Versions {
  std::array<std::uint8_t, 1u << versionBits> values{};
  std::size_t count = 0;
  // One spare byte, so that a read of two bytes at the last emoji stays within the array.
  std::array<std::uint8_t, (emojiCount * versionBits + 7) / 8 + 1> packed{};
};
constexpr Versions versions = [] {
  Versions out;
  for (std::size_t i = 0; i < emojiCount; ++i) {
    std::size_t v = 0;
    while (v < out.count && out.values[v] != rows[i].version)
      ++v;
    if (v == out.count)
      out.values[out.count++] = rows[i].version;
    const std::size_t bit = i * versionBits;
    out.packed[bit / 8] |= static_cast<std::uint8_t>(v << bit % 8);
    out.packed[bit / 8 + 1] |= static_cast<std::uint8_t>(v >> (8 - bit % 8));
  }
  return out;
}();
static_assert(versions.count <= std::size(versions.values), "more Emoji versions than five bits");

// Short texts (the names of groups, subgroups and tones, the pairs' sequences and names) one after
// another in one pool, each found by where it starts and its size.
struct Text {
  std::uint16_t at;
  std::uint8_t size;
};
template <std::size_t N> struct Texts {
  std::array<char, N> bytes{};
  std::size_t size = 0;
  constexpr Text add(std::string_view text) {
    for (std::size_t i = 0; i < size; ++i)
      if (std::string_view(bytes.data() + i, std::min(text.size(), size - i)) == text)
        return {static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(text.size())};
    const Text out{static_cast<std::uint16_t>(size), static_cast<std::uint8_t>(text.size())};
    for (char c : text)
      bytes[size++] = c;
    return out;
  }
};

struct Groups {
  Texts<4096> texts;
  std::array<std::uint16_t, subgroupCount> first{};
  std::array<std::uint8_t, subgroupCount> group{};
  std::array<Text, subgroupCount> subgroupNames{};
  std::array<Text, groupCount> groupNames{};
  std::array<Text, 5> toneNames{};
  std::array<std::uint16_t, std::size(pairRows)> pairEmoji{};
  std::array<Text, std::size(pairRows)> pairSequences{}, pairNames{};
  bool wellFormed = true; // groups in one run each, subgroups ascending
};
constexpr Groups groupData = [] {
  Groups out;
  std::size_t g = 0;
  for (std::size_t s = 0; s < subgroupCount; ++s) {
    const Subgroup &row = subgroupRows[s];
    if (s == 0 || row.group != subgroupRows[s - 1].group)
      out.groupNames[s == 0 ? 0 : ++g] = out.texts.add(row.group);
    out.wellFormed = out.wellFormed && g < groupCount && (s == 0 || row.first > out.first[s - 1]);
    out.first[s] = row.first;
    out.group[s] = static_cast<std::uint8_t>(g);
    out.subgroupNames[s] = out.texts.add(row.name);
  }
  out.wellFormed = out.wellFormed && g + 1 == groupCount && out.first[0] == 0;
  constexpr std::string_view tones[] = {"light", "medium-light", "medium", "medium-dark", "dark"};
  for (std::size_t t = 0; t < 5; ++t) {
    std::array<char, 32> name{};
    std::size_t size = 0;
    for (std::string_view part : {tones[t], std::string_view(" skin tone")})
      for (char c : part)
        name[size++] = c;
    out.toneNames[t] = out.texts.add({name.data(), size});
  }
  for (std::size_t p = 0; p < std::size(pairRows); ++p) {
    out.pairEmoji[p] = pairRows[p].emoji;
    out.pairSequences[p] = out.texts.add(pairRows[p].sequence);
    out.pairNames[p] = out.texts.add(pairRows[p].name);
    out.wellFormed = out.wellFormed && (rows[pairRows[p].emoji].tone & twoTones);
  }
  return out;
}();
static_assert(groupData.wellFormed,
              "groups.inc must list each group's subgroups together, in order");
constexpr auto groupTexts = [] {
  std::array<char, groupData.texts.size> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = groupData.texts.bytes[i];
  return out;
}();
constexpr auto subgroupFirst = groupData.first;
constexpr auto subgroupGroup = groupData.group;
constexpr auto subgroupNames = groupData.subgroupNames;
constexpr auto groupNames = groupData.groupNames;
constexpr auto toneNames = groupData.toneNames;
constexpr auto pairEmoji = groupData.pairEmoji;
constexpr auto pairSequences = groupData.pairSequences;
constexpr auto pairNames = groupData.pairNames;
std::string_view textOf(Text text) { return {groupTexts.data() + text.at, text.size}; }

// Where a sequence's first code point ends, past the U+FE0F that a modifier takes the place of.
std::size_t afterFirst(std::string_view sequence, std::size_t &next) {
  const std::size_t end = utf8::sizeOfLead(static_cast<unsigned char>(sequence[0]));
  next = isSelectorAt(sequence, end) ? end + emojiSelectorBytes.size() : end;
  return end;
}

// The sequence and name that the forms of emoji i with two different tones tone.
Row pairOf(std::size_t i) {
  for (std::size_t p = 0; p < pairEmoji.size(); ++p)
    if (pairEmoji[p] == i)
      return {textOf(pairSequences[p]), textOf(pairNames[p]), 0, 0};
  return {emojiSequence(i), emojiName(i), 0, 0};
}

char *put(char *out, std::string_view text) {
  for (char c : text)
    *out++ = c;
  return out;
}
// The text from `at` on, or up to `at`, which lies inside it: unchecked, as nothing may throw.
std::string_view from(std::string_view text, std::size_t at) {
  return {text.data() + at, text.size() - at};
}
std::string_view upTo(std::string_view text, std::size_t at) { return {text.data(), at}; }

// A toned form adds at most two modifiers to its sequence, and ", " with two tone names (at most
// "medium-light skin tone" each) to its name.
static_assert([] {
  for (const Row &row : rows)
    if (row.sequence.size() + 8 > maxTonedSize || row.name.size() + 2 * 24 > maxNameSize)
      return false;
  for (const Pair &pair : pairRows)
    if (pair.sequence.size() + 8 > maxTonedSize || pair.name.size() + 2 * 24 > maxNameSize)
      return false;
  return true;
}());

// Emoji are compared with every U+FE0F left out.
constexpr bool sameEmoji(std::string_view a, std::string_view b) {
  std::size_t i = skipSelectors(a, 0), j = skipSelectors(b, 0);
  for (; i < a.size() && j < b.size() && a[i] == b[j]; i = skipSelectors(a, i + 1))
    j = skipSelectors(b, j + 1);
  return i == a.size() && j == b.size();
}
constexpr std::uint32_t emojiHash(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = skipSelectors(text, 0); i < text.size(); i = skipSelectors(text, i + 1))
    h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

// The row's emoji, found through a scratch open-addressing table of the sequences.
constexpr std::array<std::uint16_t, rowCount> rowEmoji = [] {
  constexpr std::size_t slots = 4096;
  static_assert(slots > 2 * emojiCount);
  std::array<std::uint16_t, slots> table{};
  table.fill(noEmoji);
  for (std::size_t i = 0; i < emojiCount; ++i) {
    std::size_t at = emojiHash(rows[i].sequence) % slots;
    while (table[at] != noEmoji)
      at = (at + 1) % slots;
    table[at] = static_cast<std::uint16_t>(i);
  }
  std::array<std::uint16_t, rowCount> out{};
  for (std::size_t r = 0; r < rowCount; ++r) {
    const std::string_view value = shortcodes::rows[r].value;
    out[r] = noEmoji;
    for (std::size_t at = emojiHash(value) % slots; !value.empty() && table[at] != noEmoji;
         at = (at + 1) % slots)
      if (sameEmoji(rows[table[at]].sequence, value)) {
        out[r] = table[at];
        break;
      }
  }
  return out;
}();
static_assert(
    [] {
      for (std::size_t r = 0; r < rowCount; ++r)
        if ((rowEmoji[r] == noEmoji) != shortcodes::rows[r].value.empty())
          return false;
      return true;
    }(),
    "every non-empty value must be an emoji of the catalogue");
static_assert(
    [] {
      for (std::uint16_t e : rowEmoji)
        if (e != noEmoji && rows[e].sequence.size() > maxKeyedSequenceSize)
          return false;
      return true;
    }(),
    "the filters copy a keyed emoji's sequence in one fixed-size piece");

constexpr std::size_t keyedRows = [] {
  std::size_t count = 0;
  for (std::uint16_t e : rowEmoji)
    count += e != noEmoji;
  return count;
}();

// The rows of each emoji's keys, emoji by emoji (a counting sort, which keeps the rows of one emoji
// ascending), and where each emoji's rows start: a base for every 32 emoji, and each emoji's count
// in two bits, which no emoji outgrows. That is a tenth of the size of a start for each.
struct Keys {
  static constexpr std::size_t groups = (emojiCount + 31) / 32;
  std::array<std::uint16_t, groups> base{};
  std::array<std::uint64_t, groups> counts{};
  std::array<std::uint16_t, keyedRows> rows{};
  bool fits = true;
};
constexpr Keys keys = [] {
  std::array<std::uint16_t, emojiCount + 1> start{};
  for (std::uint16_t e : rowEmoji)
    if (e != noEmoji)
      ++start[e + 1];
  Keys out;
  for (std::size_t i = 0; i < emojiCount; ++i) {
    const std::uint16_t count = start[i + 1];
    out.fits = out.fits && count <= 3;
    out.counts[i / 32] |= std::uint64_t{count} << 2 * (i % 32);
    start[i + 1] += start[i];
    if (i % 32 == 0)
      out.base[i / 32] = start[i];
  }
  std::array<std::uint16_t, emojiCount> filled{};
  for (std::size_t r = 0; r < rowCount; ++r)
    if (const std::uint16_t e = rowEmoji[r]; e != noEmoji)
      out.rows[start[e] + filled[e]++] = static_cast<std::uint16_t>(r);
  return out;
}();
static_assert(keys.fits, "an emoji with more than three keys needs wider counts");

} // namespace

std::string_view emojiSequence(std::size_t i) {
  return {pool.data() + records[i].at, records[i].sequenceSize};
}

std::string_view emojiName(std::size_t i) {
  return {pool.data() + records[i].at + records[i].sequenceSize, records[i].nameSize};
}

std::span<const std::uint16_t> emojiKeys(std::size_t i) {
  const std::uint64_t counts = keys.counts[i / 32];
  const unsigned shift = 2 * (i % 32);
  // The counts of the emoji before i in its group, summed two bits, four bits, then bytes at a
  // time.
  std::uint64_t before = shift == 0 ? 0 : counts & ~std::uint64_t{0} >> (64 - shift);
  before = (before & 0x3333333333333333u) + (before >> 2 & 0x3333333333333333u);
  before = (before + (before >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  const std::uint16_t *start =
      keys.rows.data() + keys.base[i / 32] + (before * 0x0101010101010101u >> 56);
  return {start, static_cast<std::size_t>(counts >> shift & 3)};
}

bool hasKeys(std::size_t i) { return (keys.counts[i / 32] >> 2 * (i % 32) & 3) != 0; }

std::uint16_t emojiOfRow(std::size_t row) { return rowEmoji[row]; }
std::uint16_t emojiOfKey(std::string_view key) {
  const std::uint16_t row = findRow(emojiCodeMap, key);
  return row == noRow ? noEmoji : rowEmoji[row];
}
const std::uint16_t *rowEmojis() { return rowEmoji.data(); }

// Whether an emoji may begin with the code point whose UTF-8 starts `bytes`: every emoji begins
// with ASCII (a keycap's base), © or ®, a code point of U+2000..U+2BFF, U+3030, U+303D, U+3297,
// U+3299, or one from U+1F000 on. A word of a script (Cyrillic, Devanagari, kana, Hangul, ...)
// is ruled out at once, rather than after a pass over every emoji.
bool beginsEmoji(std::string_view bytes) {
  const auto b = [&](std::size_t k) {
    return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u;
  };
  const unsigned lead = b(0);
  if (lead < 0x80 || lead >= 0xF0)
    return true;
  if (lead == 0xC2)
    return b(1) == 0xA9 || b(1) == 0xAE;
  if (lead == 0xE2)
    return b(1) < 0xB0;
  return lead == 0xE3 && ((b(1) == 0x80 && (b(2) == 0xB0 || b(2) == 0xBD)) ||
                          (b(1) == 0x8A && (b(2) == 0x97 || b(2) == 0x99)));
}

std::uint16_t findSequence(std::string_view emoji) {
  const std::size_t first = skipSelectors(emoji, 0);
  if (first == emoji.size() || !beginsEmoji({emoji.data() + first, emoji.size() - first}))
    return noEmoji;
  // Most emoji differ in their first code point, which rules them out at once: its bytes are
  // compared first (the pool's padding covers them).
  const std::size_t size = utf8::sizeOfLead(static_cast<unsigned char>(emoji[first]));
  if (first + size > emoji.size())
    return noEmoji;
  for (std::size_t i = 0; i < emojiCount; ++i) {
    const char *sequence = pool.data() + records[i].at;
    std::size_t same = 0;
    while (same < size && sequence[same] == emoji[first + same])
      ++same;
    if (same == size && sameEmoji(emojiSequence(i), emoji))
      return static_cast<std::uint16_t>(i);
  }
  return noEmoji;
}

constexpr BitSet<0x900 + 0xB00> emojiPresentationBits = [] {
  BitSet<0x900 + 0xB00> bits;
  for (const Range &range : presentationRanges)
    for (char32_t c = range.first; c <= range.last; ++c)
      bits.add(c >= 0x1F000 ? 0x900 + (c - 0x1F000) : c - 0x2300);
  return bits;
}();
static_assert(
    [] {
      for (const Range &range : presentationRanges)
        if (!(range.first >= 0x2300 && range.last < 0x2C00) &&
            !(range.first >= 0x1F000 && range.last < 0x1FB00))
          return false;
      return true;
    }(),
    "a code point with Emoji_Presentation lies outside the stretches");

std::size_t emojiSubgroup(std::size_t i) {
  std::size_t low = 0, high = subgroupCount;
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    (subgroupFirst[mid] <= i ? low : high) = mid;
  }
  return low;
}
std::size_t emojiGroup(std::size_t i) { return subgroupGroup[emojiSubgroup(i)]; }
std::string_view groupName(std::size_t g) { return textOf(groupNames[g]); }
std::string_view subgroupName(std::size_t s) { return textOf(subgroupNames[s]); }

// The subgroup of the words written as signs, found when the table is made: no names to read.
constexpr std::size_t wordSigns = [] {
  std::size_t s = 0;
  while (s < subgroupCount && subgroupRows[s].name != "alphanum")
    ++s;
  return s;
}();
static_assert(wordSigns < subgroupCount, "groups.inc must have the subgroup alphanum");
bool isWordSign(std::size_t i) { return emojiSubgroup(i) == wordSigns; }
unsigned emojiVersion(std::size_t i) {
  // The two bytes that hold the index, little-endian: in one load on 64-bit targets (a search
  // reads dozens), byte by byte on 32-bit ones, where ARMv5's unaligned two bytes are a call.
  const std::size_t bit = i * versionBits;
  const std::uint8_t *at = versions.packed.data() + bit / 8;
  unsigned pair = at[0] | at[1] << 8;
  if constexpr (sizeof(std::uintptr_t) >= 8 && std::endian::native == std::endian::little) {
    std::uint16_t word;
    std::memcpy(&word, at, sizeof word);
    pair = word;
  }
  return versions.values[pair >> bit % 8 & versionMask];
}

bool takesTone(std::size_t i) { return records[i].tone != untoned; }
bool takesTwoTones(std::size_t i) { return records[i].tone & twoTones; }
std::string_view toneName(unsigned tone) { return textOf(toneNames[tone - 1]); }

std::size_t tonedSequence(std::size_t i, unsigned tone, char *out) {
  return tonedSequence(i, tone, tone, out);
}

namespace {
// What the form of emoji i in tones `first` and `second` is made from: its own sequence and name,
// or its pair's, and how it takes the tones (untoned where it stays as it is).
struct Form {
  std::string_view sequence, name;
  unsigned tone;
  bool two;
};
Form formOf(std::size_t i, unsigned first, unsigned second) {
  const unsigned tone = first - 1 < 5 ? records[i].tone : unsigned{untoned};
  const bool two = tone != untoned && second != first && second - 1 < 5 && (tone & twoTones);
  const Row source = two ? pairOf(i) : Row{emojiSequence(i), emojiName(i), 0, 0};
  return {source.sequence, source.name, tone, two};
}
} // namespace

std::size_t tonedSequence(std::size_t i, unsigned first, unsigned second, char *out) {
  const Form form = formOf(i, first, second);
  if (form.tone == untoned)
    return std::size_t(put(out, form.sequence) - out);
  std::size_t next;
  const std::size_t end = afterFirst(form.sequence, next);
  char *at = putSkinTone(put(out, upTo(form.sequence, end)), first);
  at = put(at, from(form.sequence, next));
  if (form.two || (form.tone & toneEach))
    at = putSkinTone(at, form.two ? second : first);
  return std::size_t(at - out);
}

std::size_t tonedName(std::size_t i, unsigned tone, char *out) {
  return tonedName(i, tone, tone, out);
}

// The tone's name follows the name after ": " where it has none, or after the persons a name lists
// ("kiss: woman, man, medium skin tone"); one person's follows its colon ("man: light skin tone,
// beard").
std::size_t tonedName(std::size_t i, unsigned first, unsigned second, char *out) {
  const Form form = formOf(i, first, second);
  const std::string_view name = form.name;
  if (form.tone == untoned)
    return std::size_t(put(out, name) - out);
  const std::size_t colon = name.find(": ");
  char *at = out;
  const bool two = form.two;
  if (colon != name.npos && !two && (form.tone & toneFirst)) {
    at = put(put(put(at, upTo(name, colon + 2)), toneName(first)), ", ");
    at = put(at, from(name, colon + 2));
  } else {
    at = put(put(put(at, name), colon == name.npos ? ": " : ", "), toneName(first));
    if (two)
      at = put(put(at, ", "), toneName(second));
  }
  return std::size_t(at - out);
}

std::uint16_t findToned(std::string_view emoji, unsigned &first, unsigned &second) {
  // The emoji with its modifiers dropped, and the first and the last of them.
  char bytes[maxTonedSize];
  std::size_t size = 0;
  first = second = 0;
  for (std::size_t i = 0; i < emoji.size();) {
    if (const unsigned tone = skinToneAt(emoji, i); tone != 0) {
      second = tone;
      first = first == 0 ? second : first;
      i += skinToneSize;
    } else if (size == sizeof bytes) {
      return noEmoji;
    } else {
      bytes[size++] = emoji[i++];
    }
  }
  if (first == 0)
    return noEmoji;
  const std::string_view bare(bytes, size);
  std::uint16_t found = findSequence(bare);
  for (std::size_t p = 0; p < pairEmoji.size() && found == noEmoji; ++p)
    if (sameEmoji(textOf(pairSequences[p]), bare))
      found = pairEmoji[p];
  char toned[maxTonedSize];
  if (found == noEmoji || !sameEmoji({toned, tonedSequence(found, first, second, toned)}, emoji))
    return noEmoji;
  return found;
}
