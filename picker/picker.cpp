#include "picker.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>

#include "favourites.h"
#include "keys.h"
#include "model.h"
#include "recent.h"
#include "search/languages.h"
#include "terminal.h"
#include "view.h"

namespace {

// How long a lone Esc waits for the rest of a sequence, in milliseconds: slow links split a key's
// bytes by tens of milliseconds.
constexpr int escapeWait = 100;

constinit Terminal terminal{};
Model model;
Recent recent;
Favourites favourites;
std::uint8_t ownTones[emojiCount];
bool keepRecents = true;
// The results of a query as the search gives them, and their ranks; then as rows: their emoji and
// tones.
Found forms[maxFound];
std::uint32_t ranks[maxFound];
std::uint16_t hits[maxFound];
std::uint8_t hitTones[maxFound];
// With an empty query: the favourites' header and rows, the recent picks', then each group's
// header and emoji; and their tones.
constexpr std::size_t listRoom = 2 + favouriteRoom + recentRoom + groupCount + emojiCount;
std::uint16_t rows[listRoom];
std::uint8_t listTones[listRoom];
// Whether they are shown, and how many rows the favourites take.
bool listing = false;
std::size_t favouriteRows = 0;
std::size_t resultCount = 0;
char frame[frameRoom + 64]; // and the screen's set-up
char input[4096];
// Inline, the screen row where the picker's first row is, once the terminal has said (0: not yet),
// and the column the cursor was in at the start, in the row above it.
std::size_t areaTop = 0, startColumn = 1;
// Inline, after a resize: the cursor position reports asked for to find the rows again, and the
// column the last frame left the cursor in, in the prompt's row.
std::size_t relocating = 0, promptColumn = 1;
// How long a resize waits for the terminal to say where the cursor is, in milliseconds.
constexpr int reportWait = 500;
// The last pick's emoji in their tones, until rememberPick records them.
std::span<const Form> kept;

// The query's words, as -search takes its arguments. Every word must match, so a word again
// matches nothing new, and once it has come three times the words joined can name no key (none
// holds a word three times): from then on it is left out, so that a pasted "a a a ..." costs
// three words.
void addQuery(void *, TonedSearch &search) {
  std::string_view added[64];
  std::uint8_t times[64] = {};
  std::size_t addedCount = 0;
  const char *word = model.query, *const end = model.query + model.querySize;
  for (const char *at = word; at <= end; ++at)
    if (at == end || *at == ' ') {
      const std::string_view w{word, static_cast<std::size_t>(at - word)};
      const std::size_t seen =
          static_cast<std::size_t>(std::find(added, added + addedCount, w) - added);
      if (!w.empty() && (seen == addedCount ? addedCount < std::size(added) : times[seen] < 3)) {
        addArgument(search, w);
        if (seen == addedCount)
          added[addedCount++] = w;
        ++times[seen];
      } else if (!w.empty() && seen == addedCount) {
        addArgument(search, w); // more distinct words than are counted: each is searched
      }
      word = at + 1;
    }
}

void search() {
  model.search = nullptr;
  const bool any = std::string_view(model.query, model.querySize).find_first_not_of(' ') !=
                   std::string_view::npos;
  listing = !any;
  if (any) {
    // As -search lists them: each toned form its own row, in its tones; the others in the
    // picker's tone.
    const TonedSearch &search =
        searchIn(model.languages, 0, false, addQuery, nullptr, forms, resultCount, ranks,
                 model.codes && !classicOnly(*model.codes) ? model.codes : nullptr);
    recentFirst(recent, forms, ranks, resultCount);
    for (std::size_t k = 0; k < resultCount; ++k) {
      hits[k] = forms[k].emoji;
      hitTones[k] = static_cast<std::uint8_t>(forms[k].first + 8 * forms[k].second);
    }
    model.search = &search.search;
    return found(model, hits, hitTones, resultCount);
  }
  resultCount = emojiCount;
  std::size_t count = 0;
  const auto add = [&](std::uint16_t row, std::uint8_t tones) {
    rows[count] = row;
    listTones[count++] = tones;
  };
  if (favourites.count > 0)
    add(favouriteHeader, 0);
  for (std::size_t i = 0; i < favourites.count; ++i)
    add(favourites.form[i].emoji, favourites.form[i].tones);
  favouriteRows = count;
  // The recent picks that are no favourite, as many as a page shows.
  for (std::size_t i = 0, shown = 0; i < recent.count && shown < listRows(terminal.rows); ++i) {
    const std::uint16_t emoji = recent.form[i].emoji;
    if (favourites.pinned.has(emoji))
      continue;
    if (shown++ == 0)
      add(recentHeader, 0);
    add(emoji, recent.form[i].tones);
  }
  // The catalogue is in group order: where each group ends is found by bisection.
  for (std::size_t g = 0, i = 0; g < groupCount; ++g) {
    std::size_t low = i, high = emojiCount;
    while (low < high) {
      const std::size_t middle = (low + high) / 2;
      (emojiGroup(middle) <= g ? low : high) = middle + (emojiGroup(middle) <= g);
    }
    if (low > i)
      add(static_cast<std::uint16_t>(headerRow + g), 0);
    std::memset(listTones + count, 0, low - i);
    for (; i < low; ++i)
      rows[count++] = static_cast<std::uint16_t>(i);
  }
  found(model, rows, listTones, count);
}

std::size_t page() { return listRows(terminal.rows); }

bool draw() {
  keepInView(model, page());
  // Inline: back to the saved cursor, then down a row without scrolling, to column 1.
  const std::string_view origin = terminal.inlineArea ? "\x1b\x38\x1b[B\r" : "\x1b[H";
  // The screen's set-up, where there is one, goes in the same write as the frame.
  const std::size_t before = terminal.pending.size();
  if (before > 0) // an empty view may hold no pointer, which memcpy must not get
    std::memcpy(frame, terminal.pending.data(), before);
  terminal.pending = {};
  return writeTerminal(terminal,
                       {frame, before + drawFrame(model, resultCount, terminal.width, terminal.rows,
                                                  origin, frame + before, &promptColumn)});
}

// Pins or unpins the chosen emoji; the list of an empty query is made again, with the same row
// selected where it is still there.
void pin() {
  const std::size_t count = model.count, selected = model.selected, top = model.top;
  const std::size_t section = favouriteRows;
  favourites = togglePin(model.chosen);
  if (!listing)
    return;
  search();
  // The rows after the favourites moved by as many as the list grew or shrank; the window stays.
  const std::size_t moved = selected >= section ? selected + model.count - count : selected;
  selectRow(model, moved);
  model.top = top;
}

// A mouse report: a press of the first button on a row of the list selects or picks it, and the
// wheel moves the selection by wheelRows, as terminals scroll.
constexpr int wheelRows = 3;
Step mouse(std::string_view bytes) {
  const Numbers n = parameters(bytes);
  if (bytes.back() != 'M')
    return Step::stay;
  if (n.of[0] == 64 || n.of[0] == 65) {
    for (int i = 0; i < wheelRows; ++i)
      apply(model, n.of[0] == 64 ? Key::up : Key::down, {}, page());
    return Step::stay;
  }
  const std::size_t first = (terminal.inlineArea ? areaTop : 1) + terminal.rows - page();
  if (n.of[0] != 0 || (terminal.inlineArea && areaTop == 0) || n.of[2] < first)
    return Step::stay;
  return click(model, n.of[2] - first);
}

// A cursor position report, inline: the first after the rows were made says where they are; one
// asked for after a resize (the last, when there were several) finds the prompt's row, where the
// last frame left the cursor, in the column it left it in, or in a later piece of that row where
// the terminal rewrapped it.
void reported(Numbers at) {
  if (!terminal.inlineArea)
    return;
  if (areaTop == 0) {
    areaTop = at.of[0] + 1;
    startColumn = at.of[1] > 0 ? at.of[1] : 1;
  } else if (relocating > 0 && --relocating == 0) {
    const std::size_t width = terminal.width, column = promptColumn;
    std::size_t top = at.of[0];
    if (at.of[1] != column && column > width && at.of[1] == (column - 1) % width + 1)
      top = top > (column - 1) / width ? top - (column - 1) / width : 1;
    areaTop = remakeRows(terminal, top, startColumn);
  }
}

// Whether a key needs the results of the query as typed so far: none does within a paste.
bool needsResults(Key key) {
  constexpr Key editing[] = {
      Key::text,          Key::backspace,  Key::deleteForward, Key::clear,
      Key::deleteToSpace, Key::deleteWord, Key::deleteWordOn,  Key::left,
      Key::right,         Key::wordLeft,   Key::wordRight,     Key::home,
      Key::end,           Key::tone,       Key::toneBack,      Key::pasteStart};
  return !model.pasting &&
         std::find(std::begin(editing), std::end(editing), key) == std::end(editing);
}

// Runs the picker until Step::chosen or Step::cancelled; a terminal that fails or hangs up
// cancels. A signal that ends the process ends it here.
Step loop() {
  // The bytes read and not yet taken as keys are input[start, start + have).
  std::size_t start = 0, have = 0;
  bool complete = false, dirty = true, edited = false, justRead = false;
  for (;;) {
    // Every key already read is applied before the next frame, with one search for each run of
    // edits: a paste costs one.
    while (have > 0) {
      const Decoded d = decodeKey({input + start, have}, complete || have == sizeof input);
      if (d.key == Key::more)
        break;
      const std::string_view bytes{input + start, d.size};
      start += d.size;
      have -= d.size;
      if (edited && needsResults(d.key)) {
        search();
        edited = false;
      }
      // Within a paste, what looks like a report is text the model passes over.
      Step step = Step::stay;
      if (d.key == Key::mouse && !model.pasting)
        step = mouse(bytes);
      else if (d.key == Key::cursorAt && !model.pasting)
        reported(parameters(bytes));
      else
        step = apply(model, d.key, bytes, page());
      if (step == Step::chosen || step == Step::cancelled)
        return step;
      if (step == Step::suspend) {
        suspend(terminal, true);
        areaTop = relocating = 0;
      }
      if (step == Step::pin)
        pin();
      if (step == Step::toned) {
        saveTone(model.chosen);
        ownTones[model.chosen.emoji] = model.chosen.tones;
      }
      edited = edited || step == Step::edited;
      dirty = true;
    }
    // A key cut off by the read moves to the front, for the rest of it to follow.
    std::memmove(input, input + start, have);
    start = 0;
    complete = false;
    // More input already waiting is read before the search and the frame.
    if (justRead && have < sizeof input && moreInput(terminal)) {
      const std::size_t got = readTerminal(terminal, input + have, sizeof input - have);
      if (got == 0)
        return Step::cancelled;
      have += got;
      continue;
    }
    justRead = false;
    if (edited) {
      search();
      edited = false;
    }
    if (dirty && relocating == 0) {
      if (!draw())
        return Step::cancelled;
      dirty = false;
    }
    switch (wait(terminal, have > 0 ? escapeWait : relocating > 0 ? reportWait : -1)) {
    case Event::input: {
      const std::size_t got = readTerminal(terminal, input + have, sizeof input - have);
      if (got == 0)
        return Step::cancelled;
      have += got;
      justRead = true;
      break;
    }
    case Event::timeout:
      // A terminal that does not say where the cursor is gets the frame where it was.
      complete = have > 0;
      relocating = have > 0 ? relocating : 0;
      break;
    case Event::stop:
      suspend(terminal, false);
      areaTop = relocating = 0;
      dirty = true;
      break;
    case Event::resized:
      readSize(terminal);
      // Inline, the terminal may have moved the rows drawn (rewrapped, scrolled): where the cursor
      // is now tells where they are.
      if (terminal.inlineArea && !writeTerminal(terminal, "\x1b[6n"))
        return Step::cancelled;
      relocating += terminal.inlineArea;
      dirty = true;
      break;
    case Event::resumed:
      dirty = true;
      break;
    case Event::ended:
      closeTerminal(terminal, {});
      endBy(terminal.signal);
    case Event::failed:
      return Step::cancelled;
    }
  }
}

// Seconds since 1970, from the kernel directly: the C library's clock (musl's look-up of the vDSO)
// is some 1 KB of code for two calls a run. A 32-bit system asks in 64 bits first, then, on a
// kernel before 5.1, in 32.
std::int64_t now() {
#ifdef SYS_clock_gettime64
  struct {
    std::int64_t seconds, nanoseconds;
  } wide{};
  if (syscall(SYS_clock_gettime64, CLOCK_REALTIME, &wide) == 0)
    return wide.seconds;
#ifdef SYS_clock_gettime32
  constexpr long narrowCall = SYS_clock_gettime32;
#else
  constexpr long narrowCall = SYS_clock_gettime;
#endif
  struct {
    std::int32_t seconds, nanoseconds;
  } narrow{};
  return syscall(narrowCall, CLOCK_REALTIME, &narrow) == 0 ? narrow.seconds : 0;
#else
  timespec time{};
  return syscall(SYS_clock_gettime, CLOCK_REALTIME, &time) == 0 ? time.tv_sec : 0;
#endif
}

} // namespace

int pick(const PickOptions &options, std::string_view &picked, Output &err) {
  if (!openTerminal(terminal, options.inlineArea)) {
    put(err, "emoji: -pick needs a terminal\n");
    flush(err);
    return 2;
  }
  const char *recents = std::getenv("EMOJI_RECENTS");
  keepRecents = recents == nullptr || std::strcmp(recents, "off") != 0;
  recent = readRecent(now(), keepRecents, &ownTones);
  favourites = readFavourites();
  model.ownTones = ownTones;
  model.pinned = &favourites.pinned;
  model.languages = options.languages;
  model.codes = options.codes;
  model.tone = options.tone >= 0 ? static_cast<unsigned>(options.tone) : recent.tone;
  setQuery(model, options.query);
  search();
  const bool chosen = loop() == Step::chosen;
  // What Enter picks: the marked emoji in the order marked, or else the selected one.
  static char line[markRoom * maxTonedSize];
  const bool marked = model.markCount > 0;
  const std::uint16_t *chosenRows = marked ? model.marks : model.rows + model.selected;
  const std::size_t count = !chosen ? 0 : marked ? model.markCount : 1;
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i)
    size +=
        shownSequence(model, chosenRows[i],
                      marked ? model.markTones[i] : rowTones(model, model.selected), line + size);
  // The terminal is back to what it was before the caller writes or types the pick.
  if (!closeTerminal(terminal, {}) || !chosen)
    return 1;
  static Form pickedForms[markRoom];
  for (std::size_t i = 0; i < count; ++i)
    pickedForms[i] = {chosenRows[i],
                      shownTones(model, chosenRows[i],
                                 marked ? model.markTones[i] : rowTones(model, model.selected))};
  kept = {pickedForms, count};
  picked = {line, size};
  return 0;
}

void rememberPick() {
  saveRecent(kept.data(), kept.size(), model.tone, now(), keepRecents);
  kept = {};
}
