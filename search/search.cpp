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
    // A word of another language may be longer than any of the catalogue's.
    char word[maxWordSize > 255 ? maxWordSize : 255];
    if (raw.size() > sizeof word || (raw.size() > maxWordSize && !search.moreWords)) {
      search.matched = {}; // longer than any word, so the beginning of none
      return;
    }
    for (std::size_t i = 0; i < raw.size(); ++i)
      word[i] = words::lower(raw[i]);
    WordMatches matches = raw.size() <= maxWordSize ? matchWord({word, raw.size()}) : WordMatches{};
    if (search.moreWords)
      search.moreWords(search.moreContext, {word, raw.size()}, matches, search.queried);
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

namespace {

// The words that make a tone's name: "skin" and "tone", and the names of the tones.
enum ToneWord { notToneWord, skinOrTone, light, medium, dark };
ToneWord toneWord(std::string_view raw) {
  constexpr std::string_view names[] = {"skin", "tone", "light", "medium", "dark"};
  constexpr ToneWord kinds[] = {skinOrTone, skinOrTone, light, medium, dark};
  for (std::size_t k = 0; k < std::size(names); ++k)
    if (raw.size() == names[k].size() && words::compare(raw, names[k]) == 0)
      return kinds[k];
  return notToneWord;
}

void nameTone(TonedSearch &search, ToneWord word) {
  // "medium" is medium until "light" or "dark" follows it as the next word.
  if (search.afterMedium && word != medium && search.toneCount > 0) {
    search.tones[search.toneCount - 1] = word == light ? 2 : 4;
    search.afterMedium = false;
    return;
  }
  const bool kept = search.toneCount < 2;
  search.afterMedium = word == medium && kept;
  if (kept)
    search.tones[search.toneCount++] = word == light ? 1 : word == medium ? 3 : 5;
}

} // namespace

void addArgument(TonedSearch &search, std::string_view argument) {
  unsigned first, second;
  if (const std::uint16_t emoji = findToned(argument, first, second); emoji != noEmoji) {
    search.pasted = emoji;
    search.pastedTones[0] = static_cast<std::uint8_t>(first);
    search.pastedTones[1] = static_cast<std::uint8_t>(second);
    argument = emojiSequence(emoji);
  }
  // The argument with the words that name tones blanked, for the search of the other words.
  char rest[256];
  const bool blankable = argument.size() <= sizeof rest;
  bool blanked = false, other = false;
  words::forEach(argument, [&](std::string_view raw) {
    const ToneWord word = toneWord(raw);
    if (word == notToneWord) {
      other = true;
      search.afterMedium = false;
      return;
    }
    if (!blanked && blankable)
      for (std::size_t i = 0; i < argument.size(); ++i)
        rest[i] = argument[i];
    blanked = true;
    if (blankable)
      for (std::size_t i = 0; i < raw.size(); ++i)
        rest[raw.data() - argument.data() + i] = ' ';
    if (word == skinOrTone) {
      search.toneWords = true;
      search.afterMedium = false;
    } else {
      nameTone(search, word);
    }
  });
  // Until a word names a tone, both searches are the same.
  if (blanked && !search.named) {
    search.untoned = search.search;
    search.named = true;
  }
  if (search.named && (!blanked || other))
    addArgument(search.untoned,
                blanked && blankable ? std::string_view(rest, argument.size()) : argument);
  addArgument(search.search, argument);
}

std::size_t results(const TonedSearch &search, Found *out) {
  static std::uint16_t order[emojiCount];
  std::size_t count = 0;
  // The toned forms that the words name (at most five for each emoji that takes a tone, so they
  // and the emoji fit), and the emoji already shown in the search's tone.
  EmojiSet shown{};
  if (search.toneWords) {
    const std::size_t n = results(search.untoned, order);
    const unsigned first = search.tones[0], second = search.toneCount > 1 ? search.tones[1] : first;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint16_t emoji = order[k];
      if (!takesTone(emoji) || (second != first && !takesTwoTones(emoji)))
        continue;
      for (unsigned t = first == 0 ? 1 : first; t <= (first == 0 ? 5 : first); ++t)
        out[count++] = {emoji, static_cast<std::uint8_t>(t),
                        static_cast<std::uint8_t>(first == 0 ? t : second)};
      if (first == second && (first == search.tone || first == 0))
        shown[emoji / 64] |= std::uint64_t{1} << emoji % 64;
    }
  }
  const std::size_t n = results(search.search, order);
  const auto tone = static_cast<std::uint8_t>(search.tone);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint16_t emoji = order[k];
    Found &f = out[count];
    f = {emoji, 0, 0};
    if (emoji == search.pasted)
      f = {emoji, search.pastedTones[0], search.pastedTones[1]};
    else if (tone != 0 && takesTone(emoji)) {
      if (shown[emoji / 64] >> emoji % 64 & 1)
        continue;
      f = {emoji, tone, tone};
    }
    ++count;
  }
  return count;
}
