#include "view.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "codemap/codemap.h"
#include "search/languages.h"
#include "text.h"
#include "text/utf8.h"

using namespace std::literals;

namespace {

struct Writer {
  char *at;
  std::size_t used;  // columns on the current row
  std::size_t width; // columns it may take
};

// The text from byte `at` on (substr would check, and throw).
std::string_view tail(std::string_view text, std::size_t at) {
  return {text.data() + at, text.size() - at};
}

void put(Writer &w, std::string_view bytes) {
  std::memcpy(w.at, bytes.data(), bytes.size());
  w.at += bytes.size();
}

// Puts the code points of `text` from the first on, as long as they fit in the width.
void cut(Writer &w, std::string_view text) {
  // Most of a row is ASCII, one column a byte, and that run is taken first.
  std::size_t i = 0;
  for (const std::size_t room = w.width - w.used;
       i < text.size() && i < room && static_cast<unsigned char>(text[i]) < 0x80;)
    ++i;
  w.used += i;
  for (std::size_t size = 1, wide = 1; i < text.size(); i += size) {
    if (static_cast<unsigned char>(text[i]) >= 0x80)
      wide = columns(utf8::decodeLax(tail(text, i), size));
    else
      size = wide = 1;
    if (w.used + wide > w.width)
      break;
    w.used += wide;
  }
  put(w, {text.data(), i});
}

void column(Writer &w, std::size_t at) {
  put(w, "\x1b["sv);
  w.at = putDecimal(w.at, at);
  put(w, "G"sv);
}

// Where a row's text starts: room for an emoji of up to four columns from column 2 (one with a
// tone, in tmux and xterm), and a space; or after an emoji that a terminal drawing each code point
// apart would draw wider (a family, a toned pair), so that its end is never overwritten.
constexpr std::size_t textColumn = 7;

// The parts of a text that the query's words matched, in bold and underlined.
constexpr std::string_view matchOn = "\x1b[1;4m", matchOff = "\x1b[22;24m";
constexpr std::size_t partRoom = 16;

constexpr std::string_view toneNames[] = {"",       "light",       "medium-light",
                                          "medium", "medium-dark", "dark"};

// The key is its listing line's first word; the line's value is the emoji, shown already.
std::string_view keyOf(std::uint16_t row) {
  const char *key = emojiCodeMap.listing.data() + emojiCodeMap.lines[row];
  std::size_t size = 0;
  while (key[size] != ' ')
    ++size;
  return {key, size};
}

// Puts `text` as cut does, the parts that the words of `search` (if any) matched highlighted.
void cutMatched(Writer &w, const Search *search, std::string_view text) {
  Span parts[partRoom];
  const std::size_t count = search ? matchedParts(*search, text, parts, partRoom) : 0;
  std::size_t done = 0;
  for (std::size_t k = 0; k < count && w.used < w.width; ++k) {
    cut(w, {text.data() + done, parts[k].at - done});
    put(w, matchOn);
    cut(w, {text.data() + parts[k].at, parts[k].size});
    put(w, matchOff);
    done = parts[k].at + parts[k].size;
  }
  cut(w, tail(text, done));
}

// The emoji's keys, each after a space where `space` (else after the first), the parts that the
// words of `search` (if any) matched highlighted; whether there was any.
bool putKeys(Writer &w, const Model &model, std::uint16_t emoji, bool space, const Search *search) {
  if (model.codes != nullptr && !classicOnly(*model.codes)) {
    struct Put {
      Writer &w;
      const Search *search;
      bool space;
    } put{w, search, space};
    namesOf(
        *model.codes, emoji,
        [](void *context, std::string_view name, const Hit &) {
          Put &p = *static_cast<Put *>(context);
          cut(p.w, p.space ? " :"sv : ":"sv);
          cutMatched(p.w, p.search, name);
          cut(p.w, ":"sv);
          p.space = true;
          return true;
        },
        &put);
    return put.space;
  }
  for (const std::uint16_t row : emojiKeys(emoji)) {
    if (space)
      cut(w, " "sv);
    cutMatched(w, search, keyOf(row));
    space = true;
  }
  return space;
}

// Where a row's or the status line's name is written, one at a time, off the stack.
char nameRoom[maxResultNameSize];

// A name in the first of the user's languages that has one (`at`: lang::name's), else English's.
std::string_view shownIn(const Model &model, std::size_t at, std::string_view english) {
  const std::string_view own = model.languages ? lang::name(*model.languages, at) : ""sv;
  return own.empty() ? english : own;
}
// A group's name (emojibase-data's or CLDR's), and a label of the picker's (the project's own).
std::string_view groupShown(const Model &model, std::size_t group) {
  return shownIn(model, lang::groupNameAt(group), groupName(group));
}
std::string_view labelShown(const Model &model, lang::format::Label label,
                            std::string_view english) {
  return shownIn(model, lang::labelAt(label), english);
}

void putRow(Writer &w, const Model &model, std::size_t at) {
  const std::uint16_t row = model.rows[at];
  put(w, "\r\n"sv);
  if (isHeader(row)) {
    put(w, "\x1b[2K\x1b[1m"sv);
    cut(w, " "sv);
    const std::size_t group = row - headerRow;
    cut(w, group < groupCount    ? groupShown(model, group)
           : row == recentHeader ? labelShown(model, lang::format::recentLabel, "Recently picked"sv)
           : row == favouriteHeader
               ? labelShown(model, lang::format::favouritesLabel, "Favourites"sv)
               : "Skin tone: Enter keeps it for this emoji, Esc goes back"sv);
    put(w, "\x1b[m"sv);
    return;
  }
  const bool selected = at == model.selected;
  if (selected) {
    put(w, "\x1b[7m"sv);
    std::memset(w.at, ' ', w.width);
    w.at += w.width;
    put(w, "\r"sv);
  } else {
    put(w, "\x1b[2K"sv);
  }
  cut(w, isMarked(model, at) ? "*"sv : " "sv);
  const std::uint8_t tones = rowTones(model, at);
  std::size_t text = textColumn;
  if (w.width >= 3) {
    const std::size_t size = shownSequence(model, row, tones, w.at);
    const std::size_t drawn = 2 + columns({w.at, size}) + 1;
    text = drawn > text ? drawn : text;
    w.at += size;
  }
  if (w.width >= text) {
    column(w, text);
    w.used = text - 1;
    if (putKeys(w, model, row, false, model.search))
      cut(w, " "sv);
    cutMatched(w, model.search, shownName(model, row, tones, nameRoom));
  }
  if (selected)
    put(w, "\x1b[m"sv);
}

void putStatus(Writer &w, const Model &model, std::size_t results) {
  char text[48], *at = putDecimal(text, results);
  *at++ = '/';
  at = putDecimal(at, emojiCount);
  if (model.markCount > 0) {
    std::memcpy(at, "  ", 2);
    at = putDecimal(at + 2, model.markCount);
    std::memcpy(at, " marked", 7);
    at += 7;
  }
  cut(w, {text, static_cast<std::size_t>(at - text)});
  if (model.tone > 0) {
    cut(w, "  tone "sv);
    cut(w, toneNames[model.tone]);
  }
  cut(w, "  ^T tone"sv);
  if (model.count == 0)
    return;
  const std::uint16_t emoji = model.rows[model.selected];
  const std::uint8_t tones = rowTones(model, model.selected);
  char sequence[maxTonedSize];
  cut(w, model.pinned != nullptr && model.pinned->has(emoji) ? "  pinned  "sv : "  "sv);
  cut(w, groupShown(model, emojiGroup(emoji)));
  cut(w, " › "sv);
  cut(w, shownName(model, emoji, tones, nameRoom));
  putKeys(w, model, emoji, true, nullptr);
  std::string_view points{sequence, shownSequence(model, emoji, tones, sequence)};
  cut(w, " "sv);
  for (std::size_t size; !points.empty(); points.remove_prefix(size)) {
    char hex[12] = " U+";
    const char32_t c = utf8::decodeLax(points, size);
    std::size_t digits = 4;
    while (c >> 4 * digits != 0)
      ++digits;
    for (std::size_t k = 0; k < digits; ++k)
      hex[3 + k] = "0123456789ABCDEF"[c >> 4 * (digits - 1 - k) & 15];
    cut(w, {hex, 3 + digits});
  }
}

} // namespace

std::size_t listRows(std::size_t rows) {
  const std::size_t list = rows >= 3 ? rows - 2 : rows - 1;
  return list > 0 ? list : 1;
}

std::size_t drawFrame(const Model &model, std::size_t results, std::size_t width, std::size_t rows,
                      std::string_view origin, char *frame, std::size_t *cursorColumn) {
  Writer w{frame, 0, width};
  put(w, "\x1b[?25l"sv);
  put(w, origin);
  // The prompt, and the query around its cursor: from its start where the cursor is in view so,
  // else from where the cursor ends in the last column left.
  put(w, "\x1b[2K"sv);
  cut(w, "> "sv);
  const std::size_t room = width > 3 ? width - 3 : 0;
  const std::string_view query{model.query, model.querySize};
  std::size_t from = 0;
  if (columns(query.substr(0, model.cursor)) > room) {
    from = model.cursor;
    for (std::size_t used = 0; from > 0;) {
      std::size_t back = from - 1, size;
      while (back > 0 && (static_cast<unsigned char>(query[back]) & 0xc0) == 0x80)
        --back;
      used += columns(utf8::decodeLax(tail(query, back), size));
      if (used > room)
        break;
      from = back;
    }
  }
  const std::size_t cursor = w.used + columns({query.data() + from, model.cursor - from}) + 1;
  const std::size_t cursorAt = cursor < width ? cursor : width;
  if (cursorColumn != nullptr)
    *cursorColumn = cursorAt;
  w.width = w.used + room;
  cut(w, tail(query, from));
  w.width = width;

  const std::size_t list = rows >= 3 ? rows - 2 : rows - 1;
  if (rows >= 3) {
    put(w, "\r\n\x1b[2K"sv);
    w.used = 0;
    putStatus(w, model, results);
  }
  std::size_t drawn = 0;
  if (model.count == 0 && list > 0) {
    put(w, "\r\n\x1b[2K"sv);
    w.used = 0;
    cut(w, labelShown(model, lang::format::noneLabel, "no emoji found"sv));
    drawn = 1;
  }
  // Whole rows only, with room kept for the rows cleared and the cursor's return.
  for (; drawn < list && model.top + drawn < model.count &&
         w.at + rowRoom + width + 8 * rows + origin.size() + 32 <= frame + frameRoom;
       ++drawn) {
    w.used = 0;
    putRow(w, model, model.top + drawn);
  }
  for (; drawn < list; ++drawn)
    put(w, "\r\n\x1b[2K"sv);
  put(w, origin);
  column(w, cursorAt);
  put(w, "\x1b[?25h"sv);
  return static_cast<std::size_t>(w.at - frame);
}
