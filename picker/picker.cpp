#include "picker.h"

#include <cstring>

#include "keys.h"
#include "model.h"
#include "search/search.h"
#include "terminal.h"
#include "view.h"

namespace {

// How long a lone Esc waits for the rest of a sequence, in milliseconds: a key sequence arrives
// in one piece, well within it, even over SSH.
constexpr int escapeWait = 25;

Terminal terminal;
Model model;
std::uint16_t hits[emojiCount];
char frame[frameRoom];
char input[256];

void search() {
  Search search;
  // The query's words, as -search takes its arguments.
  const char *word = model.query, *const end = model.query + model.querySize;
  for (const char *at = word; at <= end; ++at)
    if (at == end || *at == ' ') {
      if (at > word)
        addArgument(search, {word, static_cast<std::size_t>(at - word)});
      word = at + 1;
    }
  found(model, results(search, hits));
}

std::size_t page() { return terminal.height > 1 ? terminal.height - 1 : 1; }

bool draw() {
  keepInView(model, page());
  return writeTerminal(terminal,
                       {frame, drawFrame(model, hits, terminal.width, terminal.height, frame)});
}

// Runs the picker until Step::chosen or Step::cancelled; a terminal that fails, hangs up or is
// told to stop cancels.
Step loop() {
  // The bytes read and not yet taken as keys are input[start, start + have).
  std::size_t start = 0, have = 0;
  bool complete = false;
  bool dirty = true;
  for (;;) {
    // Every key already read is applied before the next frame.
    while (have > 0) {
      const Decoded d = decodeKey({input + start, have}, complete || have == sizeof input);
      if (d.key == Key::more)
        break;
      const Step step = apply(model, d.key, {input + start, d.size}, page());
      if (step == Step::chosen || step == Step::cancelled)
        return step;
      if (step == Step::edited)
        search();
      start += d.size;
      have -= d.size;
      dirty = true;
    }
    // A key cut off by the read moves to the front, for the rest of it to follow.
    for (std::size_t i = 0; i < have; ++i)
      input[i] = input[start + i];
    start = 0;
    if (dirty && !draw())
      return Step::cancelled;
    dirty = false;
    complete = false;
    switch (wait(terminal, have > 0 ? escapeWait : -1)) {
    case Event::input: {
      const std::size_t got = readTerminal(terminal, input + have, sizeof input - have);
      if (got == 0)
        return Step::cancelled;
      have += got;
      break;
    }
    case Event::timeout:
      complete = true;
      break;
    case Event::resized:
      readSize(terminal);
      dirty = true;
      break;
    case Event::stopped:
    case Event::failed:
      return Step::cancelled;
    }
  }
}

// OSC 52: the terminal puts the text, in base64, on its clipboard ("c"). `buffer` has room for
// an emoji's.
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

int pick(std::string_view query, bool copy, Output &out) {
  if (!openTerminal(terminal))
    return 1;
  setQuery(model, query);
  search();
  const bool chosen = loop() == Step::chosen;
  const std::string_view emoji = chosen ? emojiSequence(hits[model.selected]) : "";
  char osc[128]; // base64 for 90 bytes, and no emoji takes 40
  const std::string_view last = chosen && copy ? clipboard(emoji, osc) : "";
  // The terminal is back to what it was before anything is written to standard output, which may
  // end the process through SIGPIPE.
  if (!closeTerminal(terminal, last) || !chosen)
    return 1;
  put(out, emoji);
  put(out, "\n");
  return flush(out) ? 0 : 1;
}
