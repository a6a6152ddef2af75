#include "query.h"

#include "bytes.h"
#include "fold.h"
#include "index.h"
#include "rank.h"
#include "words.h"

namespace {

constexpr EmojiSet everyEmoji = [] {
  EmojiSet set{};
  for (std::size_t i = 0; i < emojiCount; ++i)
    set[i / 64] |= std::uint64_t{1} << i % 64;
  return set;
}();

bool isEmpty(const EmojiSet &set) {
  std::uint64_t any = 0;
  for (std::uint64_t w : set)
    any |= w;
  return any == 0;
}

void intersect(EmojiSet &set, const EmojiSet &with) {
  for (std::size_t w = 0; w < set.size(); ++w)
    set[w] &= with[w];
}

// No joined text longer than this names a key: a name in colons.
constexpr std::size_t joinedLimit = maxKeySize;
// A word with fewer letters than this has no typos looked up.
constexpr std::size_t minTypoLetters = 4;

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

using words::lower;

// One word's matches, kept out of the stack, and zero from the start (constinit: no start-up code).
constinit WordMatch match{};

// The emoji of a key (its name in colons), in the names the search reads.
std::uint16_t emojiOfKey(const Search &search, std::string_view key) {
  if (search.codes) {
    Hit hit;
    return lookUp(*search.codes, {key.data() + 1, key.size() - 2}, hit) ? hit.meaning.emoji
                                                                        : noEmoji;
  }
  const std::uint16_t row = findRow(emojiCodeMap, key);
  return row == noRow ? noEmoji : emojiOfRow(row);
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
  if (size <= maxWordSize && isEmpty(match.any)) {
    // A typo, when nothing begins with the word.
    const std::string_view folded(word, size);
    std::size_t letters = 0;
    for (char c : folded)
      letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (letters >= minTypoLetters)
      lookUpTypos(match, folded);
  }
  intersect(search.matched, match.any);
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
    alone[emoji / 64] = std::uint64_t{1} << emoji % 64;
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
    const std::uint16_t keyed = emojiOfKey(search, {key, name.size() + 2});
    EmojiSet both = alone;
    if (keyed != noEmoji)
      both[keyed / 64] |= std::uint64_t{1} << keyed % 64;
    for (std::size_t w = 0; w < both.size(); ++w)
      search.queried[w] |= alone[w];
    intersect(search.matched, both);
    return;
  }
  if (!isEmpty(alone)) {
    for (std::size_t w = 0; w < alone.size(); ++w)
      search.queried[w] |= alone[w];
    intersect(search.matched, alone);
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
  return emojiOfKey(search, {key, name.size() + 2});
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
