/*
 * Finds what a shortcode name means, and which names an emoji has, from an ordered choice of sets.
 * A lookup tries the sets one at a time through lookUpIn, which asks the compiled-in map for
 * classic and an opened data file for any other set; listings step through nameCount and nameAt
 * instead. Opened sets are shared state that setData fills on first need and setDataDir clears.
 * Sets are to be chosen before readAliases runs, since an alias that refers to a name takes the
 * meaning the choice gives it at that moment.
 */
#include "codes.h"

#include <cstring>

#include "catalogue/catalogue.h"

namespace {

using sets::Id;

// setData hands out pointers into this array, so setDataDir resets the slots under pointers given
// earlier.
sets::Set loaded[sets::setCount];
// Set for a failed opening too, so a missing file is looked for once and not at every lookup.
bool tried[sets::setCount];
// Only the pointer is kept, so the caller's string must live as long as sets may still be opened.
const char *dataDir = nullptr;

// Gives codes.count for a set that is not chosen, which callers test for.
std::size_t indexOf(const Codes &codes, Id id) {
  std::size_t i = 0;
  while (i < codes.count && codes.chosen[i] != id)
    ++i;
  return i;
}

// The meaning of `name` in one set.
bool lookUpIn(Id id, std::string_view name, Hit &hit) {
  if (id == sets::classic) {
    // Keeps the copy below within `key`: "cat" becomes ":cat:", two bytes longer.
    if (name.size() + 2 > maxKeySize)
      return false;
    char key[maxKeySize];
    key[0] = ':';
    std::memcpy(key + 1, name.data(), name.size());
    key[name.size() + 1] = ':';
    const std::uint16_t row = findRow(emojiCodeMap, {key, name.size() + 2});
    if (row == noRow)
      return false;
    // A row without an emoji is a hit too and ends the search; a caller that needs an emoji tests
    // for noEmoji.
    hit = {{emojiOfRow(row)}, row};
    return true;
  }
  const sets::Set *set = setData(id);
  hit.row = noRow;
  return set && sets::find(*set, name, hit.meaning);
}

// A key's name: the key without its colons.
std::string_view nameOf(std::string_view key) { return {key.data() + 1, key.size() - 2}; }

// Tones count, so a name of a toned emoji is not taken for a name of the plain one.
bool same(const sets::Meaning &a, const sets::Meaning &b) {
  return a.emoji == b.emoji && a.first == b.first && a.second == b.second;
}

// One set's names in ascending byte order, as a walk reads them: `name` and `hit` are those of
// entry `at`, the damaged ones passed over.
struct Cursor {
  Id id;
  std::size_t at = 0;
  std::string_view name;
  Hit hit;
};

// Stops at a good entry without stepping past it, so the caller adds one to `at` before the next
// call.
bool load(Cursor &c) {
  for (const std::size_t count = nameCount(c.id); c.at < count; ++c.at)
    if (nameAt(c.id, c.at, false, c.name, c.hit))
      return true;
  return false;
}

// choose, where `bad` is given; else chooseLeniently.
Chosen chooseFrom(std::string_view list, Codes &codes, std::string_view *bad) {
  // Works on a copy, which carries the aliases along, so that a failure halfway leaves `codes`
  // untouched.
  Codes chosen = codes;
  chosen.count = 0;
  for (bool more = true; more;) {
    // With no comma left, find gives npos and the minimum is the rest of the list. For
    // "github,slack" `end` is 6 and 7 bytes go, then `end` is 5 and the loop ends.
    const std::size_t end = std::min(list.find(','), list.size());
    const std::string_view name(list.data(), end);
    more = end < list.size();
    list.remove_prefix(end + more);
    const std::size_t id = sets::setNamed(name);
    // Classic is excepted because setData gives null for it. For the others this test already
    // opens the data file.
    const Chosen fault = id == sets::setCount                                   ? Chosen::noSuchSet
                         : id != sets::classic && !setData(static_cast<Id>(id)) ? Chosen::noData
                                                                                : Chosen::ok;
    if (fault != Chosen::ok && bad) {
      *bad = name;
      return fault;
    }
    // A set named twice keeps its first place, and since each id enters once, `chosen` cannot
    // overflow.
    if (fault == Chosen::ok && indexOf(chosen, static_cast<Id>(id)) == chosen.count)
      chosen.chosen[chosen.count++] = static_cast<std::uint8_t>(id);
  }
  if (chosen.count > 0)
    codes = chosen;
  return Chosen::ok;
}

} // namespace

const sets::Set *setData(Id id) {
  if (id == sets::classic || id >= sets::setCount)
    return nullptr;
  // Marked before the opening, whatever comes of it; a null `data` then tells a failure.
  if (!tried[id]) {
    tried[id] = true;
    sets::open(id, loaded[id], dataDir);
  }
  return loaded[id].data ? &loaded[id] : nullptr;
}

const char *dataDirectory() { return dataDir; }

void setDataDir(const char *dir) {
  dataDir = dir;
  for (std::size_t i = 0; i < sets::setCount; ++i)
    tried[i] = false, loaded[i] = {};
}

Chosen choose(std::string_view list, Codes &codes, std::string_view &bad) {
  return chooseFrom(list, codes, &bad);
}

void chooseLeniently(std::string_view list, Codes &codes) { chooseFrom(list, codes, nullptr); }

void takeVariable(const char *entry, Environment &found) {
  // Any letter but E and H is handled as X, and the comparison below then rejects an entry that
  // does not begin so.
  const char first = entry[0];
  const char *&value = first == 'E' ? found.codes : first == 'H' ? found.home : found.config;
  using namespace std::literals;
  const std::string_view name = first == 'E'   ? "EMOJI_CODES="sv
                                : first == 'H' ? "HOME="sv
                                               : "XDG_CONFIG_HOME="sv;
  // A byte at a time up to the first that differs: the entry may be shorter than the name.
  std::size_t i = 0;
  while (i < name.size() && entry[i] == name[i])
    ++i;
  // The first of several equal variables holds, even with an empty value, which is a non-null
  // pointer to the end of the entry. For "HOME=/a" `i` is 5 and the value "/a".
  if (i == name.size() && !value)
    value = entry + i;
}

void readAliases(Codes &codes, const Environment &environment) {
  const auto resolve = [](void *context, std::string_view name, sets::Meaning &meaning) {
    Hit hit;
    // lookUpAnywhere reads the sets only, so an alias cannot refer to another alias, and the list
    // being filled is not consulted.
    if (!lookUpAnywhere(*static_cast<const Codes *>(context), name, hit) ||
        hit.meaning.emoji == noEmoji)
      return false;
    meaning = hit.meaning;
    return true;
  };
  codes.aliases = aliases::read(environment.config, environment.home, resolve, &codes);
}

std::string_view sequenceOf(const sets::Meaning &meaning, unsigned tone, char *room) {
  if (meaning.emoji >= emojiCount)
    return {};
  // Two tones of the meaning's own leave `tone` unused. The view then lies in `room` and lasts no
  // longer than it.
  if (meaning.second != 0)
    return {room, tonedSequence(meaning.emoji, meaning.first, meaning.second, room)};
  // The meaning's own tone wins: with `first` 3 and `tone` 5 the result has tone 3.
  if (meaning.first != 0 || (tone != 0 && takesTone(meaning.emoji)))
    return {room, tonedSequence(meaning.emoji, meaning.first ? meaning.first : tone, room)};
  return emojiSequence(meaning.emoji);
}

Entry classicEntry(std::size_t row) { return entryAt(emojiCodeMap, row); }

std::size_t nameCount(Id id) {
  const sets::Set *set = setData(id);
  return id == sets::classic ? entryCount(emojiCodeMap) : set ? set->count : 0;
}

bool nameAt(Id id, std::size_t k, bool byEmoji, std::string_view &name, Hit &hit) {
  if (id == sets::classic) {
    name = nameOf(classicEntry(k).key);
    hit = {{emojiOfRow(k)}, static_cast<std::uint16_t>(k)};
    return true;
  }
  // Needs a set with data: callers keep `k` below a count or run that is empty without it.
  const sets::Set &set = *setData(id);
  hit.row = noRow;
  return sets::entryAt(set, byEmoji ? sets::byEmojiAt(set, k) : k, name, hit.meaning) &&
         sets::isName(name);
}

bool lookUp(const Codes &codes, std::string_view name, Hit &hit) {
  if (const aliases::Alias *alias = aliases::find(codes.aliases, name)) {
    hit = {alias->meaning, noRow};
    return true;
  }
  return lookUpInSets(codes, name, hit);
}

bool lookUpInSets(const Codes &codes, std::string_view name, Hit &hit) {
  for (std::size_t i = 0; i < codes.count; ++i)
    if (lookUpIn(static_cast<Id>(codes.chosen[i]), name, hit))
      return true;
  return false;
}

bool lookUpAnywhere(const Codes &codes, std::string_view name, Hit &hit) {
  if (lookUpInSets(codes, name, hit))
    return true;
  // Only the sets not yet tried are asked, among them classic where it was not chosen.
  for (std::size_t id = 0; id < sets::setCount; ++id)
    if (indexOf(codes, static_cast<Id>(id)) == codes.count &&
        lookUpIn(static_cast<Id>(id), name, hit))
      return true;
  return false;
}

void walk(const Codes &codes, Visit visit, void *context) {
  for (std::size_t i = 0; i < codes.aliases.count; ++i)
    if (!visit(context, codes.aliases.list[i].name, {codes.aliases.list[i].meaning, noRow}))
      return;
  // A merge of the chosen sets' names: each step takes the least name of them all, with the
  // meaning of the first set that has it, and moves on every set that has it.
  Cursor cursors[sets::setCount];
  bool live[sets::setCount];
  for (std::size_t i = 0; i < codes.count; ++i) {
    cursors[i].id = static_cast<Id>(codes.chosen[i]);
    live[i] = load(cursors[i]);
  }
  for (;;) {
    std::size_t least = codes.count;
    // The strict comparison leaves a tie with the earlier set. From {a, c} and {a, b} come the
    // first set's a, then b, then c.
    for (std::size_t i = 0; i < codes.count; ++i)
      if (live[i] && (least == codes.count || cursors[i].name < cursors[least].name))
        least = i;
    if (least == codes.count)
      return;
    // A copy of the view, because load overwrites the cursor's own name while the loop below still
    // compares with it.
    const std::string_view name = cursors[least].name;
    // A name that is also an alias was given above; it is not visited again, but its cursors still
    // move on.
    if (!aliases::find(codes.aliases, name) && !visit(context, name, cursors[least].hit))
      return;
    for (std::size_t i = 0; i < codes.count; ++i)
      if (live[i] && cursors[i].name == name) {
        ++cursors[i].at;
        live[i] = load(cursors[i]);
      }
  }
}

bool findContaining(const Codes &codes, const char *text, std::string_view &name, Hit &hit) {
  if (classicOnly(codes)) {
    const auto entry = findContaining(emojiCodeMap, text);
    if (!entry)
      return false;
    name = nameOf(entry->key);
    // The map's search gives an entry and not its row, so the row is looked up by the key.
    hit = {{noEmoji}, findRow(emojiCodeMap, entry->key)};
    hit.meaning.emoji = emojiOfRow(hit.row);
    return true;
  }
  // A text longer than any key is in none.
  std::size_t size = 0;
  // Reads at most one byte past maxKeySize, however long the text is.
  while (size <= maxKeySize && text[size] != '\0')
    ++size;
  if (size > maxKeySize)
    return false;
  struct Search {
    std::string_view text, name;
    Hit hit;
    bool found = false;
  } search{{text, size}, {}, {}};
  walk(
      codes,
      [](void *context, std::string_view name, const Hit &hit) {
        auto &s = *static_cast<Search *>(context);
        char key[maxKeySize + 2];
        key[0] = ':';
        std::memcpy(key + 1, name.data(), name.size());
        key[name.size() + 1] = ':';
        // In ":cat:" the text "at:" is found at 2, the last place it fits. An empty text matches
        // the first name.
        for (std::size_t at = 0; !s.found && at + s.text.size() <= name.size() + 2; ++at)
          s.found = std::memcmp(key + at, s.text.data(), s.text.size()) == 0;
        if (s.found)
          s.name = name, s.hit = hit;
        // False ends the walk at the first match.
        return !s.found;
      },
      &search);
  name = search.name;
  hit = search.hit;
  return search.found;
}

void namesOf(const Codes &codes, std::uint16_t emoji, Visit visit, void *context) {
  // Each name once: the same name in two sets means one emoji, so it is met again only here.
  constexpr std::size_t room = 64;
  std::string_view shown[room];
  std::size_t count = 0;
  const sets::Meaning untoned{emoji};
  // Returns false only when `visit` did; a name passed over gives true, so the listing goes on.
  // After 64 names the rest are passed over.
  const auto offer = [&](std::string_view name, const Hit &hit) {
    for (std::size_t i = 0; i < count; ++i)
      if (shown[i] == name)
        return true;
    Hit means;
    // The name must mean this emoji in the whole choice: where an alias or an earlier set gives it
    // to another emoji, it is left out.
    if (count == room || !lookUp(codes, name, means) || !same(means.meaning, untoned))
      return true;
    shown[count++] = name;
    return visit(context, name, hit);
  };
  for (std::size_t i = 0; i < codes.aliases.count; ++i)
    if (same(codes.aliases.list[i].meaning, untoned) &&
        !offer(codes.aliases.list[i].name, {untoned, noRow}))
      return;
  for (std::size_t i = 0; i < codes.count; ++i) {
    // Classic's rows of the emoji, or the positions of its names in a set's order of emoji.
    const Id id = static_cast<Id>(codes.chosen[i]);
    const std::span<const std::uint16_t> rows = emojiKeys(emoji);
    const sets::Set *set = setData(id);
    const sets::Run run = id == sets::classic ? sets::Run{0, rows.size()}
                          : set               ? sets::namesOf(*set, untoned)
                                              : sets::Run{};
    std::string_view name;
    Hit hit;
    // A damaged entry is skipped, while a false from `offer` ends the whole listing.
    for (std::size_t k = run.first; k < run.last; ++k)
      if (nameAt(id, id == sets::classic ? rows[k] : k, true, name, hit) && !offer(name, hit))
        return;
  }
}
