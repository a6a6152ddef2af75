#include <algorithm>

#include "catalogue/catalogue.h"
#include "filter.h"
#include "scan.h"
#include "vector.h"

namespace {

constexpr std::ptrdiff_t keyRoom = maxKeySize;

// The bytes a key is made of, between its colons. Any other byte ends a candidate at once, so the
// text before it is settled and goes out without waiting for more input.
bool inKey(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
}

// The first byte in [p, end) that is not inside a key: a colon, another byte outside a key, or end.
const char *keyEnd(const char *p, const char *end) {
  while (p < end && inKey(*p))
    ++p;
  return p;
}

// A candidate from its opening colon through its closing one: writes its emoji, fully qualified, if
// it is a key with one, and says whether it did.
bool writeEmoji(std::string_view key, Sink &out) {
  const std::uint16_t row = findRow(emojiCodeMap, key);
  const std::uint16_t emoji = row == noRow ? noEmoji : emojiOfRow(row);
  if (emoji == noEmoji)
    return false;
  write(out, emojiSequence(emoji));
  return true;
}

// Goes on with a candidate that an earlier piece of input left open; returns where the input
// continues, `end` if the candidate is still open.
const char *continuePending(Emojizer &state, const char *p, const char *end, Sink &out) {
  for (; p < end; ++p) {
    if (*p == ':') {
      state.pending[state.pendingSize] = ':';
      if (writeEmoji({state.pending, state.pendingSize + 1}, out)) {
        state.pendingSize = 0;
        return p + 1;
      }
      // The closing colon opens the next candidate.
      write(out, {state.pending, state.pendingSize});
      state.pendingSize = 1;
    } else if (inKey(*p) && state.pendingSize < maxKeySize - 1) {
      state.pending[state.pendingSize++] = *p;
    } else {
      write(out, {state.pending, state.pendingSize});
      state.pendingSize = 0;
      return p;
    }
  }
  return end;
}

// Copies n bytes, n ≤ 64, as 64: the rest lands in the sink's slack, read from bytes that the
// bulk's margin keeps inside the piece. A fixed size, so that no branch depends on n.
void copyRun(char *&o, const char *p, std::size_t n) {
#pragma GCC unroll 8
  for (std::size_t i = 0; i < 64; i += scan::width)
    scan::store(o + i, scan::load(p + i));
  o += n;
}

// The bulk of a piece, a stretch of up to 1024 bytes at a time: first the offsets of its colons,
// then for each candidate the text before it copied and the key looked up. So the loops branch on
// how many colons there are rather than on where each one is. Returns where fewer than a
// stretch's margin of bytes are left.
const char *emojizeBulk(const char *p, const char *end, Sink &out) {
  // 1 KiB at a time: its colons' offsets fit in 2 KiB of stack, for threads and for a 16 KiB stack
  // limit (ulimit -s 16) alike.
  constexpr std::size_t stretch = 1024;
  // A candidate may close, and be copied, up to this far past its stretch.
  constexpr std::ptrdiff_t margin = 64 + scan::width;
  static_assert(maxValueSize <= 32 && listingPadding >= 32 && sinkSlack >= 64 + 32 &&
                margin >= static_cast<std::ptrdiff_t>(paddedKeySize));
  std::uint16_t colons[stretch];
  char *o = out.buffer + out.size;
  char *const full = out.buffer + out.blockSize;
  const auto flushIfFull = [&] {
    if (o >= full) {
      out.size = static_cast<std::size_t>(o - out.buffer);
      flush(out);
      o = out.buffer;
    }
  };
  // Long runs, up to `to`, a vector at a time; the copy overshoots into the sink's slack.
  const auto copyTo = [&](const char *to) {
    while (p < to) {
      const std::size_t n = std::min<std::size_t>(to - p, full - o);
      copyBlocks(o, p, n);
      o += n;
      p += n;
      flushIfFull();
    }
  };
  while (end - p >= margin + 256) {
    const char *base = p;
    const std::size_t size = std::min<std::size_t>(stretch, end - p - margin) / 64 * 64;
    const std::size_t count = colonOffsets(base, size, colons);
    for (std::size_t k = 0; k < count; ++k) {
      const char *colon = base + colons[k];
      if (colon < p) // inside a key already replaced
        continue;
      // Runs between colons are mostly short: one fixed-size copy.
      if (colon - p > 64) {
        copyTo(colon);
      } else {
        copyRun(o, p, static_cast<std::size_t>(colon - p));
        p = colon;
      }
      const char *close =
          k + 1 < count ? base + colons[k + 1] : scan::find(colon + 1, colon + maxKeySize, ':');
      const std::uint16_t row =
          close - colon < keyRoom
              ? findRowPadded(emojiCodeMap, colon, static_cast<std::size_t>(close - colon + 1))
              : noRow;
      const std::uint16_t emoji = row == noRow ? noEmoji : emojiOfRow(row);
      if (emoji != noEmoji) {
        // A fixed-size copy: the catalogue's padding and the sink's slack leave room for it.
        const std::string_view sequence = emojiSequence(emoji);
        static_assert(maxKeyedSequenceSize <= 32 && sequencePadding >= 32 && sinkSlack >= 32);
        std::memcpy(o, sequence.data(), 32);
        o += sequence.size();
        p = close + 1;
        ++k; // past the closing colon
      }
      // Otherwise the run up to the closing colon goes with the next candidate.
      flushIfFull();
    }
    copyTo(base + size);
  }
  out.size = static_cast<std::size_t>(o - out.buffer);
  return p;
}

} // namespace

void feed(Emojizer &state, std::string_view input, Sink &out) {
  const char *p = input.data();
  const char *const end = p + input.size();
  if (state.pendingSize > 0)
    p = continuePending(state, p, end, out);
  p = emojizeBulk(p, end, out);
  while (p < end) {
    const char *colon = scan::find(p, end, ':');
    write(out, {p, static_cast<std::size_t>(colon - p)});
    if (colon == end)
      return;
    // A closing colon further than a key's length away makes no key: that stretch is plain text.
    const char *reach = end - colon > keyRoom ? colon + maxKeySize : end;
    const char *stop = keyEnd(colon + 1, reach);
    if (stop == end && end - colon < keyRoom) {
      state.pendingSize = static_cast<std::size_t>(end - colon);
      std::memcpy(state.pending, colon, state.pendingSize);
      return;
    }
    if (stop < reach && *stop == ':' &&
        writeEmoji({colon, static_cast<std::size_t>(stop - colon + 1)}, out)) {
      p = stop + 1;
    } else {
      // The scan goes on at the closing colon, at the byte that no key holds, or where no colon
      // can close a key any more.
      write(out, {colon, static_cast<std::size_t>(stop - colon)});
      p = stop;
    }
  }
}

void finish(Emojizer &state, Sink &out) {
  write(out, {state.pending, state.pendingSize});
  state.pendingSize = 0;
}
