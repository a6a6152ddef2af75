#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "aliases.h"
#include "catalogue/catalogue.h"
#include "codemap.h"
#include "sets.h"

// The names a run reads: the user's aliases (aliases.h), then the sets chosen with -codes= or
// EMOJI_CODES (sets.h), in their order; classic alone where none is chosen. Where two of them give
// a name, the first holds. The chosen sets decide what a lookup and -a find, what the usage listing
// and the completion list print, what -demojize writes and what the search and the picker show;
// -emojize reads every set's names beside them (lookUpAnywhere).

struct Codes {
  std::uint8_t chosen[sets::setCount] = {sets::classic};
  std::size_t count = 1;
  aliases::Aliases aliases;
};

// Whether a run reads the classic set alone and no alias: then every listing is the compiled-in
// one, as it always was.
inline bool classicOnly(const Codes &codes) {
  return codes.count == 1 && codes.chosen[0] == sets::classic && codes.aliases.count == 0;
}

// The data of set `id`, opened the first time it is asked for and then kept: null for classic,
// which is compiled in, and where the set has no data file that passes its checks.
const sets::Set *setData(sets::Id id);
// Where the data files are looked for: null for beside the executable.
const char *dataDirectory();
// Where the data files are looked for from now on (null: beside the executable, as
// datafile::open finds them); the sets opened so far are forgotten. For the tests.
void setDataDir(const char *dir);

// Chooses the sets of a list such as "github,slack" (-codes=): in its order, each once. Fails at
// the first element that names no set (noSuchSet) or a set without data (noData), which `bad`
// then holds; the choice is then as it was.
enum class Chosen { ok, noSuchSet, noData };
Chosen choose(std::string_view list, Codes &codes, std::string_view &bad);
// The same for EMOJI_CODES, where such elements are passed over; with none left, classic holds.
void chooseLeniently(std::string_view list, Codes &codes);

// What a run reads of its environment ("NAME=value" strings, null-terminated; null for none): the
// values of EMOJI_CODES, XDG_CONFIG_HOME and HOME, the first of each, or null. One pass, a byte a
// variable for most.
struct Environment {
  const char *codes = nullptr, *config = nullptr, *home = nullptr;
};
// Inline, as every lookup reads it.
// Takes the entry where it is one of the three variables.
void takeVariable(const char *entry, Environment &found);
inline Environment environmentOf(const char *const *environment) {
  Environment found;
  // Most variables begin with none of the three letters: passed over at once, a test of the bit
  // of the first byte's low six bits; the few that pass, by their second letter (the first is no
  // NUL, whose bit is clear, so it can be read), then whole.
  constexpr std::uint64_t firsts = 1ull << ('E' & 63) | 1ull << ('H' & 63) | 1ull << ('X' & 63);
  for (const char *entry; environment && (entry = *environment) != nullptr; ++environment)
    if (firsts >> (static_cast<unsigned char>(entry[0]) & 63) & 1) [[unlikely]]
      if (entry[1] == (entry[0] == 'E' ? 'M' : entry[0] == 'H' ? 'O' : 'D'))
        takeVariable(entry, found);
  return found;
}

// Reads the user's aliases from where `environment` puts them (aliases::read), their :name:s
// meaning what lookUpAnywhere gives.
void readAliases(Codes &codes, const Environment &environment);

// What a name means: an emoji in its tones, and for a name of classic its row, whose value is what
// a lookup writes (which may be empty: :octocat:).
struct Hit {
  sets::Meaning meaning{noEmoji};
  std::uint16_t row = noRow;
};

// A meaning's emoji as UTF-8: its fully-qualified sequence in its tones, or, where it has none, in
// `tone` (0 to 5) where it takes one. `room` holds maxTonedSize bytes.
std::string_view sequenceOf(const sets::Meaning &meaning, unsigned tone, char *room);

// Classic's entry at row `row` (codemap.h: entryAt), out of line for the code off a lookup's path.
Entry classicEntry(std::size_t row);

// The names of set `id` (0 where it has no data), and name k of them, in ascending byte order or,
// where `byEmoji`, in the set's order of emoji (classic: its rows, in either): false where the
// entry fails its checks. A classic name may mean no emoji (:octocat:).
std::size_t nameCount(sets::Id id);
bool nameAt(sets::Id id, std::size_t k, bool byEmoji, std::string_view &name, Hit &hit);

// The meaning of `name` (without colons) in the aliases, then in the chosen sets in order.
bool lookUp(const Codes &codes, std::string_view name, Hit &hit);
// The same without the aliases (only sets), and so what -demojize may write.
bool lookUpInSets(const Codes &codes, std::string_view name, Hit &hit);
// The meaning of `name` in the chosen sets, then in every other set in the order of
// sets::setName: what -emojize and an alias's :name: read. No aliases.
bool lookUpAnywhere(const Codes &codes, std::string_view name, Hit &hit);

// Calls visit(context, name, hit) for every name, as the usage listing gives them: the aliases in
// ascending byte order of name, then every other name of the chosen sets in ascending byte order,
// each once with the meaning of the first set that has it; until visit returns false.
using Visit = bool (*)(void *context, std::string_view name, const Hit &hit);
void walk(const Codes &codes, Visit visit, void *context);

// The first name of the walk whose key (the name in colons) holds `text` as a byte substring, or
// false. `text` is as findContaining (codemap.h) reads it.
bool findContaining(const Codes &codes, const char *text, std::string_view &name, Hit &hit);

// Calls visit(context, name, hit) for each name of `emoji` without a tone, as the search and the
// picker show them: the aliases' first, then each chosen set's in its order, each name once and
// only where it means this emoji.
void namesOf(const Codes &codes, std::uint16_t emoji, Visit visit, void *context);
