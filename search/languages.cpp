/*
 * Joins the user's languages to the catalogue's search and to the names of its results. The search
 * calls back into the first two functions here for each word and phrase it looks up, and they pass
 * what the languages know into the same match record as the English words. One static record and
 * one static room for the search are reused, so calls must not overlap. A pass in which a language
 * fails is thrown away whole and run again.
 */
#include "languages.h"

#include <initializer_list>
#include <new>

#include "bytes.h"
#include "query.h"
#include "rank.h"

namespace {

// The languages' matches, as the ranking notes them.
constinit lang::Matches found{};

void languageWords(void *languages, std::string_view word, bool typos, WordMatch &match,
                   EmojiSet &meant) {
  found.begin = {};
  found.meant = {};
  found.hit = [](void *context, const lang::Hit &hit) {
    noteLanguage(*static_cast<WordMatch *>(context), hit);
  };
  found.context = &match;
  auto &list = *static_cast<lang::Languages *>(languages);
  // For typos only the hits count, which reach the match through the callback; the two sets are
  // left unread.
  if (typos) {
    lang::matchTypos(list, word, found);
    return;
  }
  lang::matchWord(list, word, found);
  noteBeginnings(match, found.begin);
  meant.unite(found.meant);
}

// An empty name would equal an empty phrase in isPhrase, so an unnamed emoji is ruled out first.
bool languageNamed(void *languages, std::size_t emoji, std::string_view phrase) {
  const std::string_view name = lang::name(*static_cast<lang::Languages *>(languages), emoji);
  return !name.empty() && isPhrase(name, phrase);
}

// Out of the stack and made anew for each search, without a start-up cost for the runs that
// search nothing: a search and its untoned twin hold a few KiB each.
alignas(TonedSearch) unsigned char searchRoom[sizeof(TonedSearch)];

} // namespace

const TonedSearch &searchIn(lang::Languages *languages, unsigned tone, bool checkNames,
                            void (*add)(void *context, TonedSearch &search), void *context,
                            Found *out, std::size_t &count, std::uint32_t *ranks,
                            const Codes *codes) {
  const bool more = languages != nullptr && languages->count > 0;
  static char name[maxResultNameSize];
  TonedSearch *search;
  do {
    search = new (searchRoom) TonedSearch;
    // Set before the arguments are added, since addArgument looks words up at once.
    search->tone = tone;
    if (more)
      for (Search *s : {&search->search, &search->untoned})
        s->moreWords = languageWords, s->moreNamed = languageNamed, s->moreContext = languages;
    search->search.codes = search->untoned.codes = codes;
    add(context, *search);
    count = results(*search, out, ranks);
    // The names are read only for the checks this sets off; the text is discarded.
    for (std::size_t k = 0; checkNames && more && k < count; ++k)
      resultName(languages, out[k], name);
  } while (more && lang::failedInUse(*languages));
  return *search;
}

std::string_view resultNameIn(lang::Languages *languages, const Found &result, char *out) {
  const std::size_t emoji = result.emoji;
  // A missing second tone becomes the first: 3 and 0 give 3 and 3, and one tone is written.
  const unsigned first = result.first != 0 && takesTone(emoji) ? result.first : 0;
  const unsigned second =
      first != 0 && takesTwoTones(emoji) && result.second != 0 ? result.second : first;
  if (languages != nullptr && languages->count > 0) {
    const std::string_view own = lang::name(*languages, emoji);
    if (!own.empty() && first == 0)
      return own;
    // The tones' own names, each read (and so checked) where the emoji has a name there.
    const auto toneName = [&](unsigned tone) {
      // Tone names follow the emoji's, tone 1 at emojiCount. Tone 0 never gets this far with a
      // name.
      return own.empty() ? own : lang::name(*languages, emojiCount + tone - 1);
    };
    const std::string_view firstName = toneName(first), secondName = toneName(second);
    if (!firstName.empty() && !secondName.empty()) {
      std::size_t size = copy(own, out);
      size += copy(": ", out + size);
      size += copy(firstName, out + size);
      if (second != first) {
        size += copy(", ", out + size);
        size += copy(secondName, out + size);
      }
      return {out, size};
    }
  }
  if (first == 0)
    return emojiName(emoji);
  return {out, tonedName(emoji, first, second, out)};
}
