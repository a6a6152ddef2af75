#include "locale.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace lang {
namespace {

// A table of names is their bytes one after another and where each starts: no pointers (nor their
// relocations), and no room wasted on short names, which most are.
template <std::size_t N, std::size_t Size> struct Names {
  char text[Size];
  std::uint16_t starts[N + 1];
};
template <std::size_t N>
constexpr std::size_t sizeOf(const std::array<std::string_view, N> &names) {
  std::size_t size = 0;
  for (std::string_view name : names)
    size += name.size();
  return size;
}
template <std::size_t Size, std::size_t N>
constexpr Names<N, Size> namesOf(const std::array<std::string_view, N> &names) {
  static_assert(Size <= UINT16_MAX, "name offsets are 16 bits");
  Names<N, Size> out{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < N; ++i) {
    out.starts[i] = static_cast<std::uint16_t>(at);
    for (char c : names[i])
      out.text[at++] = c;
  }
  out.starts[N] = static_cast<std::uint16_t>(at);
  return out;
}

// Name i of a table.
template <std::size_t N, std::size_t Size>
std::string_view nameAt(const Names<N, Size> &names, std::size_t i) {
  return {names.text + names.starts[i],
          static_cast<std::size_t>(names.starts[i + 1] - names.starts[i])};
}

// The position of `name` in a table of names in ascending order, or its count.
template <std::size_t N, std::size_t Size>
std::size_t find(const Names<N, Size> &names, std::string_view name) {
  std::size_t low = 0, high = N;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    (nameAt(names, mid) < name ? low = mid + 1 : high = mid);
  }
  return low < N && nameAt(names, low) == name ? low : N;
}

constexpr std::string_view availableRows[] = {
#include "languages.inc"
};
constexpr auto availableList = std::to_array(availableRows);
constexpr auto availableNames = namesOf<sizeOf(availableList)>(availableList);

struct Step {
  std::string_view from, to;
};
// Sorted by `from`, as the generator writes it.
constexpr Step stepRows[] = {
#include "locales.inc"
};
constexpr std::size_t stepCount = std::size(stepRows);
constexpr auto stepNames = [](bool to) {
  std::array<std::string_view, stepCount> names;
  for (std::size_t i = 0; i < stepCount; ++i)
    names[i] = to ? stepRows[i].to : stepRows[i].from;
  return names;
};
constexpr auto stepFroms = namesOf<sizeOf(stepNames(false))>(stepNames(false));
constexpr auto stepTos = namesOf<sizeOf(stepNames(true))>(stepNames(true));

// Parts of a view, without substr's exception: `head` keeps up to n bytes, `tail` drops n <= size.
std::string_view head(std::string_view s, std::size_t n) {
  return {s.data(), std::min(n, s.size())};
}
std::string_view tail(std::string_view s, std::size_t n) { return {s.data() + n, s.size() - n}; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool alnum(char c) { return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'z'); }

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
  const std::size_t at = find(stepFroms, name);
  return at < stepCount ? nameAt(stepTos, at) : std::string_view();
}

// The tool's own copy of the name of a language it has a file for, or empty.
std::string_view available(std::string_view locale) {
  const std::size_t at = find(availableNames, locale);
  return at < std::size(availableRows) ? nameAt(availableNames, at) : std::string_view();
}

// The name read as CLDR writes it, or false where it is no usable locale name.
bool normalize(std::string_view raw, Name &name) {
  const std::size_t at = raw.find('@');
  const std::string_view modifier = at == raw.npos ? std::string_view() : tail(raw, at + 1);
  raw = head(raw, std::min(at, raw.find('.')));
  if (raw.empty() || raw == "C" || raw == "POSIX" || raw.size() + 9 > sizeof name.text)
    return false;
  // CLDR's case: language lowercase, Script titlecase, REGION uppercase, variant lowercase.
  char *text = name.text;
  for (std::size_t i = 0, start = 0; i <= raw.size(); ++i) {
    if (i < raw.size() && raw[i] != '_' && raw[i] != '-') {
      if (!alnum(raw[i]))
        return false;
      text[i] = lower(raw[i]);
      continue;
    }
    const std::size_t size = i - start;
    if (size == 0 || size > 8)
      return false;
    if (start > 0 && (size == 2 || (size == 4 && text[start] > '9')))
      text[start] = upper(text[start]);
    if (start > 0 && size == 2)
      text[start + 1] = upper(text[start + 1]);
    text[i] = '_';
    start = i + 1;
  }
  name.size = raw.size();
  // The glibc @modifiers that CLDR writes as a script (after the language, unless one is there)
  // or as a variant.
  const char *script = modifier == "latin"        ? "_Latn"
                       : modifier == "cyrillic"   ? "_Cyrl"
                       : modifier == "devanagari" ? "_Deva"
                                                  : nullptr;
  const std::size_t language = std::min(name.view().find('_'), name.size);
  const bool hasScript = name.size >= language + 5 && text[language + 1] >= 'A' &&
                         text[language + 1] <= 'Z' &&
                         (name.size == language + 5 || text[language + 5] == '_');
  if (script && !hasScript) {
    std::memmove(text + language + 5, text + language, name.size - language);
    std::memcpy(text + language, script, 5);
    name.size += 5;
  }
  return modifier != "valencia" || name.append("valencia");
}

// Adds the language that `raw` resolves to, once: false when it resolves to none.
bool addResolved(std::string_view raw, Languages &languages, const char *dir,
                 std::string_view *names) {
  char list[256];
  for (std::string_view chain(list, fallbacks(raw, list, sizeof list)); !chain.empty();) {
    const std::size_t end = chain.find(' ');
    const std::string_view locale = head(chain, end);
    chain = end == chain.npos ? std::string_view() : tail(chain, end + 1);
    // Kept as a view of the tool's own names, or "en", which outlive the run.
    const std::string_view name = locale == "en" ? "en" : available(locale);
    if (name.empty())
      continue;
    if (std::find(names, names + languages.count, name) != names + languages.count ||
        languages.count == maxLanguages)
      return true;
    Language language;
    if (name != "en" && !open(name, language, dir))
      continue;
    names[languages.count] = name;
    languages.list[languages.count++] = language;
    return true;
  }
  return false;
}

// Whether `entry` is "NAME=value" for this name: its value, or null.
const char *valueOf(const char *entry, std::string_view name) {
  return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '='
             ? entry + name.size() + 1
             : nullptr;
}

} // namespace

std::size_t fallbacks(std::string_view raw, char *out, std::size_t room) {
  Name name;
  std::size_t size = 0;
  if (!normalize(raw, name))
    return 0;
  for (int steps = 0; name.size > 0 && steps < 16; ++steps) {
    const std::string_view now = name.view();
    // Every English locale is the English compiled in.
    if (now == "en" || now.starts_with("en_"))
      return join(out, size, room, ' ', "en"), size;
    if (!join(out, size, room, ' ', now))
      return size;
    if (const std::string_view to = stepFrom(now); !to.empty()) {
      if (to == "root")
        break;
      std::memcpy(name.text, to.data(), to.size());
      name.size = to.size();
    } else {
      const std::size_t cut = now.rfind('_');
      name.size = cut == now.npos ? 0 : cut;
    }
  }
  return size;
}

namespace {

// The environment's list of locale names: LANGUAGE, unless the locale is C, POSIX or none, where
// it is empty; else the locale, or nothing where it holds a colon.
std::string_view localeList(const char *const *environment) {
  // LC_ALL, LC_MESSAGES, LANG and LANGUAGE in one pass, the first of each as getenv finds it.
  static constexpr std::string_view names[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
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
  // C and POSIX, with any codeset (C.UTF-8) or modifier: English only.
  auto ends = [](char c) { return c == '\0' || c == '.' || c == '@'; };
  if (!locale || (locale[0] == 'C' && ends(locale[1])) ||
      (std::strncmp(locale, "POSIX", 5) == 0 && ends(locale[5])))
    return {};
  if (values[3] && *values[3])
    return values[3];
  // Only LANGUAGE is a list, as gettext reads it: a locale with a colon names no language.
  return std::strchr(locale, ':') ? std::string_view() : locale;
}

} // namespace

bool choose(const char *value, const char *const *environment, Languages &languages,
            const char *dir) {
  std::string_view list = value ? "" : localeList(environment);
  // English only, as most runs are (no locale, C, or one English locale): nothing more to do.
  if (!value &&
      (list.empty() || (list.size() >= 2 && list[0] == 'e' && list[1] == 'n' &&
                        (list.size() == 2 || list[2] == '_' || list[2] == '.' || list[2] == '@') &&
                        list.find(':') == list.npos)))
    return true;
  std::string_view chosen[maxLanguages];
  if (value && !addResolved(value, languages, dir, chosen))
    return false;
  while (!list.empty()) {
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
