#include "model.h"

#include <cstring>
#include <utility>

#include "catalogue/catalogue.h"
#include "search/languages.h"
#include "text/words.h"

namespace {

bool isCodePointStart(char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }

// The start of the code point before `at` (at > 0), and the end of the one at `at`.
std::size_t before(const Model &model, std::size_t at) {
  while (at > 0 && !isCodePointStart(model.query[--at])) {
  }
  return at;
}
std::size_t after(const Model &model, std::size_t at) {
  while (at < model.querySize && !isCodePointStart(model.query[++at])) {
  }
  return at;
}

// Whether the code point at `at` belongs to a word, as the search cuts words.
bool inWord(const Model &model, std::size_t at) {
  return words::separatorAt({model.query, model.querySize}, at) == 0;
}

// The start of the word before `at` (or that `at` is in), and the end of the one after it.
std::size_t wordStart(const Model &model, std::size_t at) {
  while (at > 0 && !inWord(model, before(model, at)))
    at = before(model, at);
  while (at > 0 && inWord(model, before(model, at)))
    at = before(model, at);
  return at;
}
std::size_t wordEnd(const Model &model, std::size_t at) {
  while (at < model.querySize && !inWord(model, at))
    at = after(model, at);
  while (at < model.querySize && inWord(model, at))
    at = after(model, at);
  return at;
}

// Takes the query's bytes [from, to) out; the cursor goes to `from`.
void erase(Model &model, std::size_t from, std::size_t to) {
  std::memmove(model.query + from, model.query + to, model.querySize - to);
  model.querySize -= to - from;
  model.cursor = from;
}

// Selects row `to`, held within the rows; a header gives way to the emoji next to it in the
// direction `by` of the move (or the other way at an end).
void select(Model &model, long to, long by) {
  if (model.count == 0)
    return;
  const long last = static_cast<long>(model.count) - 1;
  to = to < 0 ? 0 : to > last ? last : to;
  const long step = by < 0 ? -1 : 1;
  for (long at = to; at >= 0 && at <= last; at += step)
    if (!isHeader(model.rows[at]))
      return void(model.selected = static_cast<std::size_t>(at));
  for (long at = to; at >= 0 && at <= last; at -= step)
    if (!isHeader(model.rows[at]))
      return void(model.selected = static_cast<std::size_t>(at));
}

// Whether a group starts at row `at`: after a header, or in a list without headers (the results
// of a query) where the group changes.
bool startsGroup(const Model &model, std::size_t at) {
  if (at == 0 || at >= model.count || isHeader(model.rows[at]))
    return at == 0;
  if (isHeader(model.rows[0]))
    return isHeader(model.rows[at - 1]);
  return emojiGroup(model.rows[at]) != emojiGroup(model.rows[at - 1]);
}

// The first row of the next group, or going back (step -1) of this one or the one before.
long groupStart(const Model &model, long step) {
  std::size_t at = model.selected;
  if (step > 0) {
    while (++at < model.count && !startsGroup(model, at)) {
    }
    return static_cast<long>(at);
  }
  // To the start of this group, or from there to the previous one's.
  while (at > 0 && !startsGroup(model, at))
    --at;
  if (at == model.selected)
    while (at > 0 && !startsGroup(model, --at)) {
    }
  return static_cast<long>(at);
}

// The mark of row `at`'s emoji in its tones, or markCount.
std::size_t markOf(const Model &model, std::size_t at) {
  std::size_t i = 0;
  while (i < model.markCount &&
         (model.marks[i] != model.rows[at] || model.markTones[i] != rowTones(model, at)))
    ++i;
  return i;
}

void toggleMark(Model &model) {
  const std::size_t i = markOf(model, model.selected);
  if (i < model.markCount) {
    --model.markCount;
    std::memmove(model.marks + i, model.marks + i + 1, (model.markCount - i) * sizeof *model.marks);
    std::memmove(model.markTones + i, model.markTones + i + 1, model.markCount - i);
  } else if (model.markCount < markRoom) {
    model.marks[model.markCount] = model.rows[model.selected];
    model.markTones[model.markCount++] = rowTones(model, model.selected);
  }
}

// Opens the tone chooser on the selected row's emoji, where it takes a tone.
void openChooser(Model &model) {
  const std::uint16_t emoji = model.count > 0 ? model.rows[model.selected] : noEmoji;
  if (emoji == noEmoji || !takesTone(emoji))
    return;
  model.list = {model.rows, model.tones, model.count, model.selected, model.top};
  model.choiceRows[0] = toneHeader;
  for (unsigned t = 0; t < toneCount; ++t) {
    model.choiceRows[1 + t] = emoji;
    model.choiceTones[1 + t] = uniformTones(t);
  }
  const unsigned shown = shownTones(model, emoji, rowTones(model, model.selected)) % 8;
  model.choosing = true;
  model.rows = model.choiceRows;
  model.tones = model.choiceTones;
  model.count = 1 + toneCount;
  model.selected = 1 + shown;
  model.top = 0;
}

void closeChooser(Model &model) {
  model.choosing = false;
  model.rows = model.list.rows;
  model.tones = model.list.tones;
  model.count = model.list.count;
  model.selected = model.list.selected;
  model.top = model.list.top;
}

// The keys the tone chooser takes, a bit each.
constexpr std::uint64_t chooserKeys = [] {
  std::uint64_t bits = 0;
  for (const Key k :
       {Key::up, Key::down, Key::pageUp, Key::pageDown, Key::mark, Key::markUp, Key::enter,
        Key::cancel, Key::tone, Key::toneBack, Key::suspend, Key::chooseTone})
    bits |= std::uint64_t{1} << static_cast<unsigned>(k);
  return bits;
}();
static_assert(static_cast<unsigned>(Key::ignored) < 64, "a bit for each key");

} // namespace

void setQuery(Model &model, std::string_view query) {
  model.querySize = model.cursor = 0;
  while (!query.empty()) {
    const Decoded d = decodeKey(query, true);
    if (d.key == Key::text && apply(model, d.key, {query.data(), d.size}, 1) == Step::stay)
      return;
    query.remove_prefix(d.size);
  }
}

void found(Model &model, const std::uint16_t *rows, std::uint8_t *tones, std::size_t count) {
  model.choosing = false;
  model.rows = rows;
  model.tones = tones;
  model.count = count;
  model.top = 0;
  select(model, 0, 1);
}

void selectRow(Model &model, std::size_t at) { select(model, static_cast<long>(at), 1); }

bool isMarked(const Model &model, std::size_t at) { return markOf(model, at) < model.markCount; }

std::uint8_t rowTones(const Model &model, std::size_t at) {
  return model.tones != nullptr ? model.tones[at] : 0;
}

Step apply(Model &model, Key key, std::string_view bytes, std::size_t page) {
  std::size_t &size = model.querySize, &cursor = model.cursor;
  const std::size_t sizeBefore = size;
  const long selected = static_cast<long>(model.selected), top = static_cast<long>(model.top);
  const long shown = static_cast<long>(page);
  if (model.choosing) {
    if (!(chooserKeys >> static_cast<unsigned>(key) & 1))
      return Step::stay;
    const bool chose = key == Key::enter;
    if (chose || key == Key::chooseTone || (key == Key::cancel && bytes == "\x1b")) {
      const Form form = {model.rows[model.selected], model.tones[model.selected]};
      closeChooser(model);
      if (!chose)
        return Step::stay;
      model.chosen = form;
      if (model.tones != nullptr && model.count > 0)
        model.tones[model.selected] = form.tones;
      return Step::toned;
    }
  }
  if (model.pasting && key != Key::text && key != Key::cancel) {
    // A paste edits the query: only a typed Enter picks.
    model.pasting = key != Key::pasteEnd;
    if ((key != Key::enter && key != Key::mark) || (cursor > 0 && model.query[cursor - 1] == ' '))
      return Step::stay;
    key = Key::text;
    bytes = " ";
  }
  switch (key) {
  case Key::text:
    if (size + bytes.size() > queryRoom)
      return Step::stay;
    std::memmove(model.query + cursor + bytes.size(), model.query + cursor, size - cursor);
    std::memcpy(model.query + cursor, bytes.data(), bytes.size());
    size += bytes.size();
    cursor += bytes.size();
    break;
  case Key::backspace:
    erase(model, before(model, cursor), cursor);
    break;
  case Key::deleteForward:
    erase(model, cursor, after(model, cursor));
    break;
  case Key::clear:
    erase(model, 0, cursor);
    break;
  case Key::deleteToSpace: {
    std::size_t from = cursor;
    while (from > 0 && model.query[from - 1] == ' ')
      --from;
    while (from > 0 && model.query[from - 1] != ' ')
      --from;
    erase(model, from, cursor);
    break;
  }
  case Key::deleteWord:
    erase(model, wordStart(model, cursor), cursor);
    break;
  case Key::deleteWordOn: {
    const std::size_t at = cursor;
    erase(model, at, wordEnd(model, at));
    break;
  }
  case Key::wordLeft:
    cursor = wordStart(model, cursor);
    break;
  case Key::wordRight:
    cursor = wordEnd(model, cursor);
    break;
  case Key::pasteStart:
    model.pasting = true;
    break;
  case Key::left:
    cursor = before(model, cursor);
    break;
  case Key::right:
    cursor = after(model, cursor);
    break;
  case Key::home:
    cursor = 0;
    break;
  case Key::end:
    cursor = size;
    break;
  case Key::enter:
    return model.count > 0 || model.markCount > 0 ? Step::chosen : Step::cancelled;
  case Key::cancel:
    return Step::cancelled;
  case Key::suspend:
    return Step::suspend;
  case Key::up:
  case Key::down:
    select(model, selected + (key == Key::up ? -1 : 1), key == Key::up ? -1 : 1);
    break;
  case Key::pageDown: {
    const long lastShown = top + shown - 1;
    select(model, selected < lastShown ? lastShown : selected + shown, 1);
    break;
  }
  case Key::pageUp: {
    // The first row shown may be a header: the emoji after it counts as the first.
    const long firstShown = top + (model.count > 0 && isHeader(model.rows[top]) ? 1 : 0);
    select(model, selected > firstShown ? firstShown : selected - shown, -1);
    break;
  }
  case Key::groupUp:
  case Key::groupDown:
    if (model.count > 0)
      select(model, groupStart(model, key == Key::groupUp ? -1 : 1), 1);
    break;
  case Key::mark:
  case Key::markUp:
    if (model.count == 0)
      break;
    toggleMark(model);
    select(model, selected + (key == Key::mark ? 1 : -1), key == Key::mark ? 1 : -1);
    break;
  case Key::tone:
  case Key::toneBack:
    model.tone = (model.tone + (key == Key::tone ? 1 : toneCount - 1)) % toneCount;
    break;
  case Key::chooseTone:
    openChooser(model);
    break;
  case Key::pin:
    if (model.count == 0)
      break;
    model.chosen = {model.rows[model.selected], rowTones(model, model.selected)};
    return Step::pin;
  default:
    break;
  }
  return size != sizeBefore ? Step::edited : Step::stay;
}

Step click(Model &model, std::size_t row) {
  const std::size_t at = model.top + row;
  if (at >= model.count)
    return Step::stay;
  if (isHeader(model.rows[at])) {
    select(model, static_cast<long>(at) + 1, 1);
    return Step::stay;
  }
  if (at == model.selected)
    return model.choosing ? apply(model, Key::enter, {}, 1) : Step::chosen;
  model.selected = at;
  return Step::stay;
}

void keepInView(Model &model, std::size_t page) {
  const std::size_t lowest = model.count > page ? model.count - page : 0;
  if (model.top > lowest)
    model.top = lowest;
  const std::size_t first =
      model.selected > 0 && model.selected < model.count && isHeader(model.rows[model.selected - 1])
          ? model.selected - 1
          : model.selected;
  if (first < model.top)
    model.top = first;
  else if (model.selected - model.top >= page)
    model.top = model.selected - page + 1;
}

namespace {

// The first and the second tone the emoji is shown in.
std::pair<unsigned, unsigned> tonesOf(const Model &model, std::uint16_t emoji, std::uint8_t tones) {
  if (tones == 0 && model.ownTones != nullptr)
    tones = model.ownTones[emoji];
  return tones != 0 ? std::pair{tones % 8u, tones / 8u % 8} : std::pair{model.tone, model.tone};
}

} // namespace

std::size_t shownSequence(const Model &model, std::uint16_t emoji, std::uint8_t tones, char *out) {
  const auto [first, second] = tonesOf(model, emoji, tones);
  return tonedSequence(emoji, first, second, out);
}

std::uint8_t shownTones(const Model &model, std::uint16_t emoji, std::uint8_t tones) {
  const auto [first, second] = tonesOf(model, emoji, tones);
  return first == 0 || !takesTone(emoji) ? untoned : static_cast<std::uint8_t>(first + 8 * second);
}

std::string_view shownName(const Model &model, std::uint16_t emoji, std::uint8_t tones, char *out) {
  const auto [first, second] = tonesOf(model, emoji, tones);
  return resultName(model.languages,
                    {emoji, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)},
                    out);
}
