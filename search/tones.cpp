#include "search.h"

#include <algorithm>

#include "text/words.h"

namespace {

// An argument longer than this has the words that name tones searched along with the others:
// the search of the other words alone (TonedSearch::untoned) gets it whole, as a copy of it with
// those words blanked would take more room than it has.
constexpr std::size_t blankableSize = 256;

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
  char rest[blankableSize];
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

std::size_t results(const TonedSearch &search, Found *out, std::uint32_t *ranks) {
  static std::uint16_t order[emojiCount];
  static std::uint32_t orderRanks[emojiCount];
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
        shown.add(emoji);
    }
  }
  if (ranks != nullptr)
    std::fill(ranks, ranks + count, 0);
  const std::size_t n = results(search.search, order, ranks != nullptr ? orderRanks : nullptr);
  const auto tone = static_cast<std::uint8_t>(search.tone);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint16_t emoji = order[k];
    if (ranks != nullptr)
      ranks[count] = orderRanks[k];
    Found &f = out[count];
    f = {emoji, 0, 0};
    if (emoji == search.pasted)
      f = {emoji, search.pastedTones[0], search.pastedTones[1]};
    else if (tone != 0 && takesTone(emoji)) {
      if (shown.has(emoji))
        continue;
      f = {emoji, tone, tone};
    }
    ++count;
  }
  return count;
}
