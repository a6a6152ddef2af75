#include "query.h"

#include <algorithm>

#include "bytes.h"
#include "index.h"
#include "rank.h"
#include "text/emoji.h"
#include "text/fold.h"
#include "text/words.h"

namespace {

constexpr EmojiSet everyEmoji = EmojiSet::every();

// No joined text longer than this names a key: a name in colons.
constexpr std::size_t joinedLimit = maxKeySize;
// A word with fewer letters than this has no typos looked up.
constexpr std::size_t minTypoLetters = 4;

// The emoji that an argument names, U+FE0F and skin tones aside, or noEmoji. Every sequence is
// ASCII-free but for keycap bases, which come with U+20E3, so an ASCII word is never an emoji.
std::uint16_t emojiQuery(std::string_view argument) {
  char bytes[64];
  std::size_t size = 0;
  bool ascii = true;
  for (std::size_t i = 0; i < argument.size();) {
    if (skinToneAt(argument, i) != 0) {
      i += skinToneSize;
      continue;
    }
    if (size == sizeof bytes)
      return noEmoji;
    ascii = ascii && static_cast<unsigned char>(argument[i]) < 0x80;
    bytes[size++] = argument[i++];
  }
  return ascii ? noEmoji : findSequence({bytes, size});
}

using words::lower;

// One word's matches, kept out of the stack, and zero from the start (constinit: no start-up code).
constinit WordMatch match{};

// The emoji of a key (its name in colons), in the names the search reads.
std::uint16_t keyEmoji(const Search &search, std::string_view key) {
  if (!search.codes)
    return emojiOfKey(key);
  Hit hit;
  return lookUp(*search.codes, {key.data() + 1, key.size() - 2}, hit) ? hit.meaning.emoji : noEmoji;
}

// Adds to `matches` the emoji of the aliases' and the chosen sets' names (but classic's, whose
// words the index has already) that have a word, cut at "_", "-" and "+", that begins with `word`
// (folded: ASCII lowercase) or equals it.
void matchNameWords(const Codes &codes, std::string_view word, WordMatches &matches) {
  const auto add = [&](std::string_view name, std::uint16_t emoji) {
    if (emoji >= emojiCount || word.empty())
      return;
    for (std::size_t at = 0; at < name.size();) {
      std::size_t end = at;
      while (end < name.size() && name[end] != '_' && name[end] != '-' && name[end] != '+')
        ++end;
      const std::string_view part(name.data() + at, end - at);
      if (part.starts_with(word)) {
        matches.begin.add(emoji);
        if (part.size() == word.size())
          matches.equal.add(emoji);
      }
      at = end + 1;
    }
  };
  for (std::size_t i = 0; i < codes.aliases.count; ++i)
    add(codes.aliases.list[i].name, codes.aliases.list[i].meaning.emoji);
  for (std::size_t i = 0; i < codes.count; ++i) {
    const sets::Set *set = setData(static_cast<sets::Id>(codes.chosen[i]));
    for (std::size_t k = 0; set && k < set->count; ++k) {
      std::string_view name;
      sets::Meaning meaning;
      if (sets::entryAt(*set, k, name, meaning))
        add(name, meaning.emoji);
    }
  }
}

void addWord(Search &search, std::string_view raw) {
  char word[maxFoldGrowth * maxWordSize];
  match.any = {};
  if (raw.size() > maxWordSize && !search.moreWords) {
    search.matched = {}; // longer than any word, so the beginning of none
    return;
  }
  const std::size_t size = raw.size() <= maxWordSize ? foldText(raw, word) : SIZE_MAX;
  const std::size_t phraseAt = search.phraseSize + (search.words > 0);
  if (size <= maxWordSize && phraseAt + size <= sizeof search.phrase) {
    search.phrase[search.phraseSize] = ' ';
    copy({word, size}, search.phrase + phraseAt);
    search.phraseSize = phraseAt + size;
  } else {
    search.phraseSize = sizeof search.phrase + 1; // too long for any name
  }
  if (size <= maxWordSize) {
    const std::string_view folded(word, size);
    // The word and its inflections, which begin with its stem or with the stem's y-form ("cri",
    // "cry"), as the word itself does.
    char stemmed[maxWordSize], yForm[maxWordSize];
    english::Ending ending;
    const std::string_view root(stemmed, english::stem(folded, stemmed, ending));
    const bool yToo = root.ends_with('i');
    if (yToo) {
      copy(root, yForm);
      yForm[root.size() - 1] = 'y';
    }
    lookUpWord(match, root, {yForm, yToo ? root.size() : 0}, folded, ending);
    // Its group's and subgroup's emoji, lowest, by the stem.
    lookUpGroup(match, root);
  }
  if (search.moreWords) {
    WordMatches more;
    search.moreWords(search.moreContext, raw, more, search.meant);
    noteLanguages(match, more);
  }
  if (search.codes && size <= maxWordSize) {
    WordMatches more;
    matchNameWords(*search.codes, {word, size}, more);
    noteLanguages(match, more);
  }
  bool typo = false;
  if (size <= maxWordSize && match.any.empty()) {
    // A typo, when nothing begins with the word.
    const std::string_view folded(word, size);
    std::size_t letters = 0;
    for (char c : folded)
      letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    typo = letters >= minTypoLetters;
    if (typo)
      lookUpTypos(match, folded);
  }
  if (size <= maxWordSize && search.saidCount < saidRoom) {
    Search::Said &said = search.said[search.saidCount++];
    english::Ending ending;
    said.size = static_cast<std::uint8_t>(copy({word, size}, said.word));
    said.rootSize = static_cast<std::uint8_t>(english::stem({word, size}, said.root, ending));
    said.ending = static_cast<std::uint8_t>(ending.suffixed | ending.verb << 1 | ending.e << 2);
    said.typo = typo;
  }
  search.matched.intersect(match.any);
  addCosts(search, match);
}

} // namespace

Search::Search() : matched(everyEmoji) {}

void addArgument(Search &search, std::string_view argument) {
  // Its part of the key name, while there is room for it.
  const std::size_t size = search.joinedSize + search.any + argument.size();
  if (search.joinedSize <= joinedLimit && size <= joinedLimit) {
    if (search.any)
      search.joined[search.joinedSize] = '_';
    for (std::size_t i = 0; i < argument.size(); ++i)
      search.joined[search.joinedSize + search.any + i] = lower(argument[i]);
  }
  search.joinedSize = size;
  search.any = true;

  EmojiSet alone{};
  if (const std::uint16_t emoji = emojiQuery(argument); emoji != noEmoji) {
    alone.add(emoji);
  } else if (lookUpEmoticon(argument, alone)) {
    // And the key it names, as ":o" names ":o:".
    char key[emoticonSize + 3];
    std::string_view name = argument;
    if (name.starts_with(':'))
      name.remove_prefix(1);
    if (name.ends_with(':'))
      name.remove_suffix(1);
    key[0] = ':';
    for (std::size_t i = 0; i < name.size(); ++i)
      key[1 + i] = lower(name[i]);
    key[name.size() + 1] = ':';
    const std::uint16_t keyed = keyEmoji(search, {key, name.size() + 2});
    EmojiSet both = alone;
    if (keyed != noEmoji)
      both.add(keyed);
    search.queried.unite(alone);
    search.matched.intersect(both);
    return;
  }
  if (!alone.empty()) {
    search.queried.unite(alone);
    search.matched.intersect(alone);
    return;
  }
  bool anyWord = false;
  words::forEach(argument, [&](std::string_view word) {
    anyWord = true;
    addWord(search, word);
  });
  if (!anyWord)
    search.matched = {};
}

std::uint16_t keyedEmoji(const Search &search) {
  if (search.joinedSize > joinedLimit)
    return noEmoji;
  std::string_view name(search.joined, search.joinedSize);
  if (name.starts_with(':'))
    name.remove_prefix(1);
  if (name.ends_with(':'))
    name.remove_suffix(1);
  char key[joinedLimit + 2];
  key[0] = ':';
  copy(name, key + 1);
  key[name.size() + 1] = ':';
  return keyEmoji(search, {key, name.size() + 2});
}

bool namedBy(std::size_t e, std::string_view phrase) {
  std::string_view name = emojiName(e);
  if (name.starts_with("flag: "))
    name.remove_prefix(6);
  std::size_t at = 0;
  bool same = true;
  words::forEach(name, [&](std::string_view raw) {
    char folded[maxFoldGrowth * maxWordSize];
    if (!same || raw.size() > maxWordSize)
      return void(same = false);
    const std::size_t size = foldText(raw, folded);
    if (at > 0)
      same = at < phrase.size() && phrase[at++] == ' ';
    same = same && beginsWith(phrase.data() + at, phrase.size() - at, {folded, size});
    at += size;
  });
  return same && at == phrase.size();
}

namespace {

// words::separatorAt, an ASCII byte told apart at once: most texts shown are ASCII.
[[gnu::always_inline]] inline std::size_t separatorIn(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= 0x80)
    return words::separatorAt(text, i);
  return !((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && !(c >= '0' && c <= '9') && c != 0x7f;
}

} // namespace

std::size_t matchedParts(const Search &search, std::string_view text, Span *out, std::size_t room) {
  std::size_t count = 0;
  if (search.saidCount == 0)
    return 0;
  for (std::size_t at = 0, skip; at < text.size() && count < room;) {
    if ((skip = separatorIn(text, at)) != 0) {
      at += skip;
      continue;
    }
    std::size_t end = at;
    bool ascii = true;
    for (; end < text.size() && separatorIn(text, end) == 0; ++end)
      ascii = ascii && static_cast<unsigned char>(text[end]) < 0x80;
    const std::string_view raw(text.data() + at, end - at);
    at = end;
    char folded[maxFoldGrowth * maxWordSize], stemmed[maxWordSize], part[sizeof folded];
    if (raw.size() > maxWordSize)
      continue;
    std::size_t size = raw.size();
    if (ascii)
      for (std::size_t i = 0; i < size; ++i)
        folded[i] = lower(raw[i]);
    else if ((size = foldText(raw, folded)) == 0)
      continue;                                   // a mark alone
    std::size_t stemSize = SIZE_MAX, matched = 0; // how much of the folded word
    english::Ending ending;
    for (std::size_t k = 0; k < search.saidCount && matched < size; ++k) {
      const Search::Said &said = search.said[k];
      // Every match but a typo's shares the first letter.
      if (said.word[0] != folded[0] && !said.typo)
        continue;
      const std::string_view word(said.word, said.size), root(said.root, said.rootSize);
      // An inflection (the whole word) shares the stem, which only its last letter may have
      // changed (y to i); a beginning is the part begun.
      if (size >= root.size() && size <= root.size() + 4 && size <= maxWordSize &&
          beginsWith(folded, size, {root.data(), root.size() - 1})) {
        if (stemSize == SIZE_MAX)
          stemSize = english::stem({folded, size}, stemmed, ending);
        const english::Ending saidEnding{(said.ending & 1) != 0, (said.ending & 2) != 0,
                                         static_cast<std::uint8_t>(said.ending >> 2)};
        if (std::string_view(stemmed, stemSize) == root &&
            english::inflectionOf(saidEnding, ending) != english::Inflection::none) {
          matched = size;
          continue;
        }
      }
      if (beginsWith(folded, size, word))
        matched = std::max<std::size_t>(matched, said.size);
      if (said.typo && english::oneEdit(word, {folded, size}))
        matched = size;
    }
    if (matched == 0)
      continue;
    // Back to the text's bytes: as many whole characters as fold to the part matched.
    std::size_t bytes = ascii ? matched : raw.size();
    for (std::size_t k = 1; !ascii && matched < size && k < raw.size(); ++k)
      if ((static_cast<unsigned char>(raw[k]) & 0xC0) != 0x80 &&
          foldText({raw.data(), k}, part) >= matched) {
        bytes = k;
        break;
      }
    out[count++] = {static_cast<std::size_t>(raw.data() - text.data()), bytes};
  }
  return count;
}
