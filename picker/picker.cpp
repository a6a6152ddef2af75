#include "picker.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "keys.h"
#include "model.h"
#include "recent.h"
#include "search/search.h"
#include "terminal.h"
#include "view.h"

namespace {

// How long a lone Esc waits for the rest of a sequence, in milliseconds: slow links split a key's
// bytes by tens of milliseconds.
constexpr int escapeWait = 100;

constinit Terminal terminal{};
Model model;
Recent recent;
std::uint16_t hits[emojiCount];
// With an empty query: the recent picks' header and rows, then each group's header and emoji.
std::uint16_t rows[1 + recentRoom + groupCount + emojiCount];
std::size_t resultCount = 0;
char frame[frameRoom + 64]; // and the screen's set-up
char input[4096];
// Inline, the screen row where the picker's first row is, once the terminal has said (0: not yet).
std::size_t areaTop = 0;

// Puts the recent picks first within each tier of the results (search.h: resultTier), most recent
// first.
void recentFirst(const Search &search) {
  if (recent.count == 0)
    return;
  static std::uint8_t recentRank[emojiCount]; // 1 for the most recent, 0 for none
  static std::uint16_t rest[emojiCount];      // off the stack, as the search is
  for (std::size_t r = 0; r < recent.count; ++r)
    recentRank[recent.emoji[r]] = static_cast<std::uint8_t>(r + 1);
  for (std::size_t start = 0, end; start < resultCount; start = end) {
    const unsigned tier = resultTier(search, hits[start]);
    for (end = start + 1; end < resultCount && resultTier(search, hits[end]) == tier;)
      ++end;
    // The run's recent picks, in the order picked, then the rest as they were.
    std::uint16_t picked[recentRoom] = {};
    std::size_t size = 0;
    bool any = false;
    for (std::size_t k = start; k < end; ++k)
      if (const std::uint8_t rank = recentRank[hits[k]])
        any = true, picked[rank - 1] = static_cast<std::uint16_t>(hits[k] + 1);
      else
        rest[size++] = hits[k];
    if (!any)
      continue;
    std::uint16_t *to = hits + start;
    for (const std::uint16_t p : picked)
      if (p != 0)
        *to++ = static_cast<std::uint16_t>(p - 1);
    std::copy(rest, rest + size, to);
  }
}

void languageWords(void *languages, std::string_view word, WordMatches &matches, EmojiSet &meant) {
  lang::matchWord(*static_cast<lang::Languages *>(languages), word, matches, meant);
}

void search() {
  TonedSearch search;
  if (model.languages != nullptr && model.languages->count > 0)
    for (Search *s : {&search.search, &search.untoned})
      s->moreWords = languageWords, s->moreContext = model.languages;
  if (model.codes != nullptr && !classicOnly(*model.codes))
    search.search.codes = search.untoned.codes = model.codes;
  // The query's words, as -search takes its arguments. Every word must match, so a word again
  // matches nothing new, and once it has come three times the words joined can name no key (none
  // holds a word three times): from then on it is left out, so that a pasted "a a a ..." costs
  // three words.
  std::string_view added[64];
  std::uint8_t times[64] = {};
  std::size_t addedCount = 0;
  const char *word = model.query, *const end = model.query + model.querySize;
  bool any = false;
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
      any = any || !w.empty();
      word = at + 1;
    }
  // A language file that fails a check in use is as if absent from then on: the search again.
  if (model.languages != nullptr && lang::failedInUse(*model.languages))
    return ::search();
  model.ownTones = nullptr;
  if (any) {
    // Each emoji once, where it first comes; in the tones the query named or pasted, if any (the
    // forms of every tone that "skin tone" alone brings are one row, in the picker's tone).
    static Found forms[maxFound];
    static std::uint8_t ownTones[emojiCount];
    static EmojiSet listed;
    listed = {};
    const std::size_t count = results(search, forms);
    resultCount = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const Found &f = forms[k];
      if (listed[f.emoji / 64] >> f.emoji % 64 & 1)
        continue;
      listed[f.emoji / 64] |= std::uint64_t{1} << f.emoji % 64;
      const bool own = f.first != 0 && (search.named || f.emoji == search.pasted);
      ownTones[f.emoji] = static_cast<std::uint8_t>(own ? f.first + 8 * f.second : 0);
      hits[resultCount++] = f.emoji;
    }
    model.ownTones = ownTones;
    recentFirst(search.search);
    return found(model, hits, resultCount);
  }
  resultCount = emojiCount;
  std::size_t count = 0;
  const std::size_t shown =
      recent.count < listRows(terminal.rows) ? recent.count : listRows(terminal.rows);
  if (shown > 0) {
    rows[count++] = headerRow + groupCount;
    for (std::size_t i = 0; i < shown; ++i)
      rows[count++] = recent.emoji[i];
  }
  // The catalogue is in group order: where each group ends is found by bisection.
  for (std::size_t g = 0, i = 0; g < groupCount; ++g) {
    std::size_t low = i, high = emojiCount;
    while (low < high) {
      const std::size_t middle = (low + high) / 2;
      (emojiGroup(middle) <= g ? low : high) = middle + (emojiGroup(middle) <= g);
    }
    if (low > i)
      rows[count++] = static_cast<std::uint16_t>(headerRow + g);
    for (; i < low; ++i)
      rows[count++] = static_cast<std::uint16_t>(i);
  }
  found(model, rows, count);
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
                                                  origin, frame + before)});
}

// A mouse report: a press of the first button on a row of the list selects or picks it, and the
// wheel moves the selection.
Step mouse(std::string_view bytes) {
  const Numbers n = parameters(bytes);
  if (bytes.back() != 'M')
    return Step::stay;
  if (n.of[0] == 64 || n.of[0] == 65)
    return apply(model, n.of[0] == 64 ? Key::up : Key::down, {}, page());
  const std::size_t first = (terminal.inlineArea ? areaTop : 1) + terminal.rows - page();
  if (n.of[0] != 0 || (terminal.inlineArea && areaTop == 0) || n.of[2] < first)
    return Step::stay;
  return click(model, n.of[2] - first);
}

// Whether a key needs the results of the query as typed so far.
bool needsResults(Key key) {
  return key != Key::text && key != Key::backspace && key != Key::deleteForward &&
         key != Key::clear && key != Key::deleteWord && key != Key::left && key != Key::right &&
         key != Key::home && key != Key::end && key != Key::tone;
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
      Step step = Step::stay;
      if (d.key == Key::mouse)
        step = mouse(bytes);
      else if (d.key == Key::cursorAt && terminal.inlineArea && areaTop == 0)
        areaTop = parameters(bytes).of[0] + 1;
      else
        step = apply(model, d.key, bytes, page());
      if (step == Step::chosen || step == Step::cancelled)
        return step;
      if (step == Step::suspend) {
        suspend(terminal, true);
        areaTop = 0;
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
    if (dirty && !draw())
      return Step::cancelled;
    dirty = false;
    switch (wait(terminal, have > 0 ? escapeWait : -1)) {
    case Event::input: {
      const std::size_t got = readTerminal(terminal, input + have, sizeof input - have);
      if (got == 0)
        return Step::cancelled;
      have += got;
      justRead = true;
      break;
    }
    case Event::timeout:
      complete = true;
      break;
    case Event::stop:
      suspend(terminal, false);
      areaTop = 0;
      dirty = true;
      break;
    case Event::resized:
      readSize(terminal);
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

// OSC 52: the terminal puts the text, in base64, on its clipboard ("c").
std::string_view clipboard(std::string_view text, char *buffer) {
  constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::memcpy(buffer, "\x1b]52;c;", 7);
  char *at = buffer + 7;
  unsigned bits = 0;
  int held = 0;
  for (const char c : text) {
    bits = bits << 8 | static_cast<unsigned char>(c);
    for (held += 8; held >= 6;)
      *at++ = digits[bits >> (held -= 6) & 63];
  }
  if (held > 0)
    *at++ = digits[bits << (6 - held) & 63];
  while ((at - buffer - 7) % 4 != 0)
    *at++ = '=';
  *at++ = '\a';
  return {buffer, static_cast<std::size_t>(at - buffer)};
}

} // namespace

int pick(const PickOptions &options, Output &out, Output &err) {
  if (!openTerminal(terminal, options.inlineArea)) {
    put(err, "emoji: -pick needs a terminal\n");
    flush(err);
    return 2;
  }
  recent = readRecent();
  model.languages = options.languages;
  model.codes = options.codes;
  model.tone = options.tone >= 0 ? static_cast<unsigned>(options.tone) : recent.tone;
  setQuery(model, options.query);
  search();
  const bool chosen = loop() == Step::chosen;
  // What Enter writes: the marked emoji in the order marked, or else the selected one.
  static char line[markRoom * maxTonedSize + 1];
  static char osc[sizeof line * 4 / 3 + 16];
  const std::uint16_t *picked = model.markCount > 0 ? model.marks : &model.rows[model.selected];
  const std::size_t count = !chosen ? 0 : model.markCount > 0 ? model.markCount : 1;
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i)
    size += shownSequence(model, picked[i], line + size);
  const std::string_view emoji{line, size};
  const std::string_view last = chosen && options.copy ? clipboard(emoji, osc) : "";
  // The terminal is back to what it was before anything is written to standard output, which may
  // end the process through SIGPIPE.
  if (!closeTerminal(terminal, last) || !chosen)
    return 1;
  saveRecent(picked, count, model.tone);
  line[size] = '\n';
  put(out, {line, size + 1});
  return flush(out) ? 0 : 1;
}
