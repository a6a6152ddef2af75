#include "search.h"

#include <bit>

#include "catalogue/words.h"

namespace {

constexpr EmojiSet everyEmoji = [] {
  EmojiSet set{};
  for (std::size_t i = 0; i < emojiCount; ++i)
    set[i / 64] |= std::uint64_t{1} << i % 64;
  return set;
}();

void intersect(EmojiSet &set, const EmojiSet &with) {
  for (std::size_t w = 0; w < set.size(); ++w)
    set[w] &= with[w];
}

// No joined text longer than this names a key: a name in colons.
constexpr std::size_t joinedLimit = maxKeySize;

// A skin tone modifier, U+1F3FB to U+1F3FF: F0 9F 8F BB to BF in UTF-8.
bool isSkinToneAt(std::string_view text, std::size_t i) {
  return i + 3 < text.size() && text[i] == '\xF0' && text[i + 1] == '\x9F' &&
         text[i + 2] == '\x8F' && static_cast<unsigned char>(text[i + 3]) >= 0xBB &&
         static_cast<unsigned char>(text[i + 3]) <= 0xBF;
}

// The emoji that an argument names, U+FE0F and skin tones aside, or noEmoji. Every sequence is
// ASCII-free but for keycap bases, which come with U+20E3, so an ASCII word is never an emoji.
std::uint16_t emojiQuery(std::string_view argument) {
  char bytes[64];
  std::size_t size = 0;
  bool ascii = true;
  for (std::size_t i = 0; i < argument.size();) {
    if (isSkinToneAt(argument, i)) {
      i += 4;
      continue;
    }
    if (size == sizeof bytes)
      return noEmoji;
    ascii = ascii && static_cast<unsigned char>(argument[i]) < 0x80;
    bytes[size++] = argument[i++];
  }
  return ascii ? noEmoji : findSequence({bytes, size});
}

} // namespace

Search::Search() : matched(everyEmoji), inNames(everyEmoji), inWords(everyEmoji) {}

void addArgument(Search &search, std::string_view argument) {
  // Its part of the key name, while there is room for it.
  const std::size_t size = search.joinedSize + search.any + argument.size();
  if (search.joinedSize <= joinedLimit && size <= joinedLimit) {
    if (search.any)
      search.joined[search.joinedSize] = '_';
    for (std::size_t i = 0; i < argument.size(); ++i)
      search.joined[search.joinedSize + search.any + i] = words::lower(argument[i]);
  }
  search.joinedSize = size;
  search.any = true;

  if (const std::uint16_t emoji = emojiQuery(argument); emoji != noEmoji) {
    EmojiSet alone{};
    alone[emoji / 64] = std::uint64_t{1} << emoji % 64;
    intersect(search.matched, alone);
    search.queried[emoji / 64] |= alone[emoji / 64];
    return;
  }
  bool anyWord = false;
  words::forEach(argument, [&](std::string_view raw) {
    anyWord = true;
    char word[maxWordSize];
    if (raw.size() > maxWordSize) {
      search.matched = {}; // longer than any word, so the beginning of none
      return;
    }
    for (std::size_t i = 0; i < raw.size(); ++i)
      word[i] = words::lower(raw[i]);
    const WordMatches matches = matchWord({word, raw.size()});
    intersect(search.matched, matches.begin);
    intersect(search.inNames, matches.equalInNames);
    intersect(search.inWords, matches.equal);
  });
  if (!anyWord)
    search.matched = {};
}

std::size_t results(const Search &search, std::uint16_t *out) {
  EmojiSet first = search.queried;
  if (search.joinedSize <= joinedLimit) {
    std::string_view name(search.joined, search.joinedSize);
    if (name.starts_with(':'))
      name.remove_prefix(1);
    if (name.ends_with(':'))
      name.remove_suffix(1);
    char key[joinedLimit + 2];
    key[0] = ':';
    name.copy(key + 1, name.size());
    key[name.size() + 1] = ':';
    const std::uint16_t row = findRow(emojiCodeMap, {key, name.size() + 2});
    if (const std::uint16_t emoji = row == noRow ? noEmoji : emojiOfRow(row); emoji != noEmoji)
      first[emoji / 64] |= std::uint64_t{1} << emoji % 64;
  }
  std::size_t count = 0;
  EmojiSet left = search.matched;
  const EmojiSet *tiers[] = {&first, &search.inNames, &search.inWords, &everyEmoji};
  for (const EmojiSet *tier : tiers)
    for (std::size_t w = 0; w < left.size(); ++w) {
      for (std::uint64_t bits = left[w] & (*tier)[w]; bits != 0; bits &= bits - 1)
        out[count++] = static_cast<std::uint16_t>(w * 64 + std::countr_zero(bits));
      left[w] &= ~(*tier)[w];
    }
  return count;
}
