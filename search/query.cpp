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

// Notes the emoji of the aliases' and the chosen sets' names (but classic's, whose words the
// index has already) that have a word, cut at "_", "-" and "+", that equals `word` (folded: ASCII
// lowercase), as a keyword, or begins with it.
void matchNameWords(const Codes &codes, std::string_view word, WordMatch &match) {
  const auto add = [&](std::string_view name, std::uint16_t emoji) {
    if (emoji >= emojiCount || word.empty())
      return;
    for (std::size_t at = 0; at < name.size();) {
      std::size_t end = at;
      while (end < name.size() && name[end] != '_' && name[end] != '-' && name[end] != '+')
        ++end;
      const std::string_view part(name.data() + at, end - at);
      if (part.size() == word.size() && part == word)
        noteLanguage(match, {emoji, lang::format::keyword, false, 0});
      else if (part.starts_with(word))
        note(match, emoji, prefix, english::Inflection::none);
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

// Looks up a word (`raw` as typed, `folded` its fold, or empty where it is too long) in the index,
// the groups, the chosen sets' and aliases' names and the languages: its matches into `match`, and
// to `meant` what the languages say it means as a key.
void lookUp(const Search &search, std::string_view raw, std::string_view folded, EmojiSet &meant) {
  match.any = {};
  if (!folded.empty()) {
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
    if (search.codes)
      matchNameWords(*search.codes, folded, match);
  }
  if (search.moreWords)
    search.moreWords(search.moreContext, raw, false, match, meant);
}

void addWord(Search &search, std::string_view raw);

// The spellings that a word that matches nothing is read in, in turn, until one matches: its
// vowel digraphs as the letters they stand for where those letters cannot be typed (German ae,
// oe, ue for ä, ö, ü, Scandinavian aa for å; folded, a, o, u and a: "muede" as "mude"); British
// spelling as American ("colour" as "color", "centre" as "center"); an English adjective's -y
// dropped ("foggy" as "fog", "rainy" as "rain"). Writes the word so spelled to `out` (room for
// the word) and gives its size, the word's own where the rule changes nothing.
constexpr unsigned respellings = 3;
std::size_t respelled(std::string_view word, unsigned rule, char *out) {
  std::size_t size = 0;
  const auto at = [&](std::size_t i) { return i < word.size() ? word[i] : '\0'; };
  const bool ascii =
      std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  for (std::size_t i = 0; i < word.size(); ++i) {
    out[size++] = word[i];
    if (rule == 0 && ((at(i + 1) == 'e' && (word[i] == 'a' || word[i] == 'o' || word[i] == 'u')) ||
                      (at(i + 1) == 'a' && word[i] == 'a')))
      ++i;
    else if (rule == 1 && ascii && word[i] == 'o' && at(i + 1) == 'u' && at(i + 2) == 'r' && i > 1)
      ++i;
    else if (rule == 1 && ascii && word[i] == 't' && at(i + 1) == 'r' && at(i + 2) == 'e' &&
             i + 3 == word.size())
      out[size++] = 'e', out[size++] = 'r', i += 2;
  }
  if (rule == 2 && ascii && size > 4 && out[size - 1] == 'y' &&
      std::string_view("aeiouy").find(out[size - 2]) == std::string_view::npos) {
    size -= 1 + (out[size - 2] == out[size - 3]); // "foggy" is "fog", "sunny" "sun"
  }
  return size;
}

// A word that matches nothing, read as two words written together ("başparmak" as "baş parmak",
// "thumbsup" as "thumbs up"): the first cut, from the left, into parts of at least
// minCompoundLetters letters that some emoji has both of. Adds the parts as words, or gives false.
constexpr std::size_t minCompoundLetters = 3;
bool addCompound(Search &search, std::string_view folded) {
  char word[maxWordSize];
  const std::string_view whole(word, copy(folded, word));
  if (words::letters(whole) < 2 * minCompoundLetters)
    return false;
  EmojiSet scratch;
  for (std::size_t at = 1; at < whole.size(); ++at) {
    if ((static_cast<unsigned char>(whole[at]) & 0xC0) == 0x80)
      continue;
    const std::string_view left = words::part(whole, 0, at), right = words::from(whole, at);
    if (words::letters(left) < minCompoundLetters || words::letters(right) < minCompoundLetters)
      continue;
    lookUp(search, left, left, scratch);
    EmojiSet both = match.any;
    lookUp(search, right, right, scratch);
    both.intersect(match.any);
    if (both.empty())
      continue;
    addWord(search, left);
    addWord(search, right);
    return true;
  }
  return false;
}

void addWord(Search &search, std::string_view raw) {
  char word[maxFoldGrowth * maxWordSize];
  if (raw.size() > maxWordSize && !search.moreWords) {
    match.any = {}; // longer than any word, so the beginning of none
    addCosts(search, match);
    return;
  }
  std::size_t size = raw.size() <= maxWordSize ? foldText(raw, word) : SIZE_MAX;
  const std::size_t phraseAt = search.phraseSize + (search.words > 0);
  std::string_view folded(word, size <= maxWordSize ? size : 0);
  lookUp(search, raw, folded, search.meant);
  for (unsigned rule = 0; size <= maxWordSize && match.any.empty() && rule < respellings; ++rule) {
    char spelled[maxWordSize + 2];
    const std::string_view read(spelled, respelled(folded, rule, spelled));
    if (read != folded && read.size() <= maxWordSize) {
      lookUp(search, read, read, search.meant);
      if (!match.any.empty())
        folded = {word, size = copy(read, word)};
    }
  }
  bool typo = false;
  if (size <= maxWordSize && match.any.empty()) {
    if (addCompound(search, folded))
      return;
    match.any = {}; // what the parts matched apart
    // A typo, when nothing begins with the word, nor with its parts.
    typo = words::letters(folded) >= minTypoLetters;
    if (typo) {
      lookUpTypos(match, folded);
      EmojiSet scratch;
      if (search.moreWords)
        search.moreWords(search.moreContext, folded, true, match, scratch);
    }
  }
  if (size <= maxWordSize && phraseAt + size <= sizeof search.phrase) {
    search.phrase[search.phraseSize] = ' ';
    copy(folded, search.phrase + phraseAt);
    search.phraseSize = phraseAt + size;
  } else {
    search.phraseSize = sizeof search.phrase + 1; // too long for any name
  }
  if (size <= maxWordSize && search.saidCount < saidRoom) {
    Search::Said &said = search.said[search.saidCount++];
    english::Ending ending;
    said.size = static_cast<std::uint8_t>(copy({word, size}, said.word));
    said.rootSize = static_cast<std::uint8_t>(english::stem({word, size}, said.root, ending));
    said.ending = static_cast<std::uint8_t>(ending.suffixed | ending.verb << 1 | ending.e << 2);
    said.typo = typo;
  }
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
  if (!anyWord) {
    search.matched = {};
    search.wordless = true;
  }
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

bool isPhrase(std::string_view name, std::string_view phrase) {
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

bool namedBy(std::size_t e, std::string_view phrase) {
  std::string_view name = emojiName(e);
  if (name.starts_with("flag: "))
    name.remove_prefix(6);
  return isPhrase(name, phrase);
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
      if (said.typo && words::oneEdit(word, {folded, size}))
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
