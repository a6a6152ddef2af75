/*
 * Replaces the emoji in a stream of UTF-8 with their shortcodes and passes other bytes through
 * unchanged. The input may be cut anywhere: an open cluster and an unfinished code point stay in
 * the Demojizer from one feed() to the next, so finish() must follow the last piece to let them
 * out. Each code point either joins the open cluster or closes it, and closing writes the
 * shortcode or, where there is none, the cluster as it came.
 */
#include "catalogue/catalogue.h"
#include "demojize_rule.h"
#include "demojize_windows.h"
#include "filter.h"
#include "scan.h"
#include "text/utf8.h"

// The state machine, which takes any text a code point at a time, and the entry that hands the
// bulk of a piece to the windows.

namespace demojize {
namespace {

void writePoint(Sink &out, char32_t c) {
  char bytes[4];
  write(out, {bytes, utf8::encode(c, bytes)});
}

void writeSelectors(Sink &out, std::uint64_t count) {
  for (; count > 0; --count)
    write(out, emojiSelectorBytes);
}

// selectors[0] counts the U+FE0F before the first point and selectors[k + 1] those after
// points[k], so the cluster comes out exactly as read. A lone U+FE0F has size 0 and selectors[0]
// at 1.
void writeCluster(const Demojizer &state, Sink &out) {
  writeSelectors(out, state.selectors[0]);
  for (std::size_t k = 0; k < state.size; ++k) {
    writePoint(out, state.points[k]);
    writeSelectors(out, state.selectors[k + 1]);
  }
}

// Looks the cluster up without its U+FE0F, so forms with and without it find the same key;
// secondIsSelector still tells shownAsEmoji() which was written. On false nothing has been
// written, and close() can write the cluster itself.
bool writeShortcode(Demojizer &state, Sink &out) {
  char bytes[maxTonedPoints * 4];
  std::size_t size = 0;
  for (std::size_t k = 0; k < state.size; ++k)
    size += utf8::encode(state.points[k], bytes + size);
  const bool named = bySets(state);
  std::string_view key;
  if (named) {
    key = keyOf(keysOf(state), bytes, size);
  } else if (state.size <= maxEmojiPoints) {
    const auto entry = findEmoji(emojiCodeMap, {bytes, size});
    key = entry ? entry->key : std::string_view();
  }
  if (key.empty() || !shownAsEmoji(state.size, state.points[0], state.secondIsSelector))
    return false;
  if (named)
    write(out, ":");
  write(out, key);
  if (named)
    write(out, ":");
  return true;
}

void add(Demojizer &state, char32_t c, Sink &out) {
  if (state.codePoints < 2) {
    state.secondIsSelector = state.codePoints == 1 && c == emojiSelector;
    ++state.codePoints;
  }
  // Tested before the selector: once spilled, a U+FE0F that was only counted would be lost, as
  // close() writes no points then.
  if (state.spilled) {
    writePoint(out, c);
  } else if (c == emojiSelector) {
    ++state.selectors[state.size];
  } else if (state.size == maxTonedPoints) {
    // Longer than any value: no replacement, so the rest can go as it comes.
    writeCluster(state, out);
    writePoint(out, c);
    state.spilled = true;
  } else {
    state.points[state.size++] = c;
    state.selectors[state.size] = 0;
  }
}

void close(Demojizer &state, Sink &out) {
  if (!state.spilled && !writeShortcode(state, out))
    writeCluster(state, out);
  // A joiner with no code point after it belongs to no cluster, so it stands as written.
  if (state.joinerPending)
    writePoint(out, zeroWidthJoiner);
  state.open = false;
}

void onCodePoint(Demojizer &state, char32_t c, Sink &out) {
  if (state.open) {
    // After a joiner, whatever is no control belongs to the cluster, even a code point that would
    // not join by itself.
    if (state.joinerPending) {
      if (!isControl(c)) {
        state.joinerPending = false;
        add(state, zeroWidthJoiner, out);
        add(state, c, out);
        return;
      }
    } else {
      // Only the second code point can pair with a regional first one, so four regional indicators
      // in a row make two clusters of two.
      const bool pair = state.pairable && isRegional(c);
      state.pairable = false;
      if (pair || joins(c)) {
        add(state, c, out);
        return;
      }
      if (c == zeroWidthJoiner) {
        state.joinerPending = true;
        return;
      }
    }
    close(state, out);
  }
  if ((c < 0x80 && !isKeycapBase(c)) || isControl(c)) {
    writePoint(out, c);
    return;
  }
  state.open = true;
  state.spilled = state.joinerPending = state.secondIsSelector = false;
  state.pairable = isRegional(c);
  state.codePoints = state.size = 0;
  // The other counts need no clearing here: add() zeroes the one after each point as it stores it.
  state.selectors[0] = 0;
  add(state, c, out);
}

void onInvalid(Demojizer &state, unsigned char byte, Sink &out) {
  if (state.open)
    close(state, out);
  write(out, {reinterpret_cast<const char *>(&byte), 1});
}

void dropPartial(Demojizer &state, Sink &out) {
  for (std::size_t i = 0; i < state.partialSize; ++i)
    onInvalid(state, state.partial[i], out);
  state.partialSize = 0;
}

} // namespace

const unsigned char *step(Demojizer &state, const unsigned char *p, const unsigned char *end,
                          Sink &out) {
  const int size = utf8::sequenceAt(p, end);
  if (size > 0) {
    onCodePoint(state, utf8::decode(p, size), out);
    return p + size;
  }
  if (size == 0) {
    onInvalid(state, *p, out);
    return p + 1;
  }
  // A negative size means that the piece ends inside a code point: its bytes wait for feed() to
  // complete them.
  state.partialSize = static_cast<std::size_t>(end - p);
  std::memcpy(state.partial, p, state.partialSize);
  return end;
}

} // namespace demojize

void prepare(const Demojizer &state) {
  if (demojize::bySets(state))
    demojize::clusterKeys(*state.codes);
  else
    demojize::buildTables();
}

void feed(Demojizer &state, std::string_view input, Sink &out) {
  using namespace demojize;
  const auto *p = reinterpret_cast<const unsigned char *>(input.data());
  const auto *const end = p + input.size();
  // A code point that the last piece ended inside: complete it, or find that it is none.
  while (state.partialSize > 0 && p < end) {
    state.partial[state.partialSize] = *p;
    const int size = utf8::sequenceAt(state.partial, state.partial + state.partialSize + 1);
    if (size < 0) {
      ++state.partialSize, ++p;
    } else if (size > 0) {
      ++p;
      state.partialSize = 0;
      onCodePoint(state, utf8::decode(state.partial, size), out);
    } else {
      // p stays where it is: the held bytes go out as invalid, and the new byte is then read
      // afresh, as it may begin a code point.
      dropPartial(state, out);
    }
  }
  while (p < end) {
    if (!state.open) {
      p = bulk(state, p, end, out);
      if (p == end)
        return;
    }
    if (!state.open) {
      // Plain ASCII goes out as it stands; only a keycap base right before other text can begin
      // a cluster.
      const auto *high =
          reinterpret_cast<const unsigned char *>(scan::findNotAscii(chars(p), chars(end)));
      // In "ab1" at the end of a piece, high is end and run is one before it: "ab" goes out, while
      // "1" opens a cluster, as the next piece may bring the rest of a keycap.
      const auto *run = high > p && isKeycapBase(high[-1]) ? high - 1 : high;
      write(out, {chars(p), static_cast<std::size_t>(run - p)});
      if (run == end)
        return;
      p = run;
    }
    p = step(state, p, end, out);
  }
}

void finish(Demojizer &state, Sink &out) {
  demojize::dropPartial(state, out);
  if (state.open)
    demojize::close(state, out);
}
