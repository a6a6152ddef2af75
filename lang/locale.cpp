#include "locale.h"

#include <algorithm>
#include <cstring>

namespace lang {
namespace {

// Every locale name in the tables fits in this, with room for its end: a table of names is one
// array of fixed-size records, so it needs no pointers (nor their relocations) and is searched in
// place.
constexpr std::size_t width = 12;

template <std::size_t N> struct Names {
  char text[N * width];
  constexpr Names(const std::string_view (&names)[N]) : text{} {
    for (std::size_t i = 0; i < N; ++i)
      for (std::size_t k = 0; k < names[i].size(); ++k)
        text[i * width + k] = names[i][k];
  }
  static constexpr std::size_t size() { return N; }
  std::string_view operator[](std::size_t i) const {
    const char *at = text + i * width;
    return {at, static_cast<std::size_t>(std::find(at, at + width, '\0') - at)};
  }
  // The position of `name`, or N.
  std::size_t find(std::string_view name) const {
    std::size_t low = 0, high = N;
    while (low < high) {
      const std::size_t mid = (low + high) / 2;
      (operator[](mid) < name ? low = mid + 1 : high = mid);
    }
    return low < N && operator[](low) == name ? low : N;
  }
};

constexpr std::string_view availableRows[] = {
#include "languages.inc"
};
constexpr Names available(availableRows);

struct Step {
  std::string_view from, to;
};
// Sorted by `from`, as the generator writes it.
constexpr Step stepRows[] = {
#include "locales.inc"
};
constexpr std::size_t stepCount = std::size(stepRows);
constexpr auto stepNames = [](bool to) {
  std::string_view names[stepCount];
  for (std::size_t i = 0; i < stepCount; ++i)
    names[i] = to ? stepRows[i].to : stepRows[i].from;
  return Names<stepCount>(names);
};
constexpr Names<stepCount> stepFroms = stepNames(false), stepTos = stepNames(true);
static_assert([] {
  for (std::string_view name : availableRows)
    if (name.size() >= width)
      return false;
  for (const Step &step : stepRows)
    if (step.from.size() >= width || step.to.size() >= width)
      return false;
  return true;
}());

// The glibc @modifiers that CLDR writes as a script (true) or a variant.
struct Modifier {
  std::string_view name, subtag;
  bool script;
};
constexpr Modifier modifiers[] = {{"latin", "Latn", true},
                                  {"cyrillic", "Cyrl", true},
                                  {"devanagari", "Deva", true},
                                  {"valencia", "valencia", false}};

// Parts of a view, without substr's exception: `head` keeps up to n bytes, `tail` drops n <= size.
std::string_view head(std::string_view s, std::size_t n) {
  return {s.data(), std::min(n, s.size())};
}
std::string_view tail(std::string_view s, std::size_t n) { return {s.data() + n, s.size() - n}; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool alnum(char c) { return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'z'); }
bool isAlpha(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return !(c >= '0' && c <= '9'); });
}

// Appends `piece` to the `size` bytes at `text`, after `separator` unless it is the first, where
// the `room` bytes hold it: false where they do not.
bool join(char *text, std::size_t &size, std::size_t room, char separator, std::string_view piece) {
  if (size + (size > 0) + piece.size() > room)
    return false;
  if (size > 0)
    text[size++] = separator;
  std::memcpy(text + size, piece.data(), piece.size());
  size += piece.size();
  return true;
}

// A locale name being built: subtags joined by '_'.
struct Name {
  char text[64];
  std::size_t size = 0;
  std::string_view view() const { return {text, size}; }
  bool append(std::string_view subtag) { return join(text, size, sizeof text, '_', subtag); }
};

std::string_view stepFrom(std::string_view name) {
  const std::size_t at = stepFroms.find(name);
  return at < stepCount ? stepTos[at] : std::string_view();
}

bool has(std::string_view locale) { return available.find(locale) < available.size(); }

// The name read as CLDR writes it, or false where it is no usable locale name.
bool normalize(std::string_view raw, Name &name) {
  std::string_view modifier;
  if (const std::size_t at = raw.find('@'); at != raw.npos) {
    modifier = tail(raw, at + 1);
    raw = head(raw, at);
  }
  raw = head(raw, raw.find('.'));
  if (raw.empty() || raw == "C" || raw == "POSIX")
    return false;
  std::string_view script, variant;
  for (const Modifier &m : modifiers)
    if (modifier.size() == m.name.size() &&
        std::equal(modifier.begin(), modifier.end(), m.name.begin(),
                   [](char a, char b) { return lower(a) == b; }))
      (m.script ? script : variant) = m.subtag;
  std::size_t index = 0;
  while (!raw.empty()) {
    const std::size_t end = std::min(raw.find('_'), raw.find('-'));
    char subtag[8];
    const std::string_view part = head(raw, end);
    raw = end == raw.npos ? std::string_view() : tail(raw, end + 1);
    if (part.empty() || part.size() > sizeof subtag ||
        !std::all_of(part.begin(), part.end(), alnum))
      return false;
    // CLDR's case: language lowercase, Script titlecase, REGION uppercase, variant lowercase.
    const bool isScript = index > 0 && part.size() == 4 && isAlpha(part);
    const bool isRegion = index > 0 && part.size() == 2;
    for (std::size_t i = 0; i < part.size(); ++i)
      subtag[i] = isRegion || (isScript && i == 0) ? upper(part[i]) : lower(part[i]);
    if (index == 1 && !isScript && !script.empty() && !name.append(script))
      return false;
    if (!name.append({subtag, part.size()}))
      return false;
    if (index == 0 && raw.empty() && !script.empty() && !name.append(script))
      return false;
    ++index;
  }
  return variant.empty() || name.append(variant);
}

// The candidates of `raw`, in order, to `visit` until it returns true; "en" ends a chain.
template <class Visit> void forEachFallback(std::string_view raw, Visit visit) {
  Name name;
  if (!normalize(raw, name))
    return;
  for (int steps = 0; name.size > 0 && steps < 16; ++steps) {
    const std::string_view now = name.view();
    if (now == "en" || now.starts_with("en_")) {
      visit(std::string_view("en"));
      return;
    }
    if (visit(now))
      return;
    if (const std::string_view to = stepFrom(now); !to.empty()) {
      if (to == "root")
        return;
      std::memcpy(name.text, to.data(), to.size());
      name.size = to.size();
    } else {
      const std::size_t cut = now.rfind('_');
      name.size = cut == now.npos ? 0 : cut;
    }
  }
}

// Adds the language that `raw` resolves to, once: false when it resolves to none.
bool addResolved(std::string_view raw, Languages &languages, const char *dir,
                 std::string_view *names) {
  bool found = false;
  forEachFallback(raw, [&](std::string_view locale) {
    const bool english = locale == "en";
    if (!english && !has(locale))
      return false;
    for (std::size_t k = 0; k < languages.count; ++k)
      if (names[k] == locale)
        return found = true;
    if (languages.count == maxLanguages)
      return found = true;
    Language language;
    if (!english && !open(locale, language, dir))
      return false;
    // `available` and "en" outlive the run, so the name can be kept as a view.
    names[languages.count] = english ? std::string_view("en") : available[available.find(locale)];
    languages.list[languages.count++] = language;
    return found = true;
  });
  return found;
}

// Whether `entry` is "NAME=value" for this name: its value, or null.
const char *valueOf(const char *entry, std::string_view name) {
  return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '='
             ? entry + name.size() + 1
             : nullptr;
}

} // namespace

std::size_t fallbacks(std::string_view name, char *out, std::size_t room) {
  std::size_t size = 0;
  forEachFallback(name,
                  [&](std::string_view locale) { return !join(out, size, room, ' ', locale); });
  return size;
}

namespace {

// The environment's list of locale names: LANGUAGE, unless the locale is C, POSIX or none, where
// it is empty; else the locale.
std::string_view localeList(const char *const *environment) {
  // LC_ALL, LC_MESSAGES, LANG and LANGUAGE in one pass, the first of each as getenv finds it.
  constexpr std::string_view names[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  const char *values[4] = {};
  for (; environment && *environment; ++environment)
    if ((*environment)[0] == 'L')
      for (std::size_t k = 0; k < 4; ++k)
        if (const char *value = valueOf(*environment, names[k]); value && !values[k])
          values[k] = value;
  const char *locale = nullptr;
  for (std::size_t k = 0; k < 3 && !locale; ++k)
    if (values[k] && *values[k])
      locale = values[k];
  Name usable;
  if (!locale || !normalize(locale, usable))
    return {};
  return values[3] && *values[3] ? values[3] : locale;
}

} // namespace

bool choose(const char *value, const char *const *environment, Languages &languages,
            const char *dir) {
  std::string_view chosen[maxLanguages];
  if (value && !addResolved(value, languages, dir, chosen))
    return false;
  for (std::string_view list = value ? "" : localeList(environment); !list.empty();) {
    const std::size_t end = list.find(':');
    addResolved(head(list, end), languages, dir, chosen);
    list = end == list.npos ? std::string_view() : tail(list, end + 1);
  }
  // English alone needs nothing beside what is compiled in.
  if (std::none_of(languages.list, languages.list + languages.count,
                   [](const Language &language) { return language.data; }))
    languages.count = 0;
  return true;
}

} // namespace lang
