#include "filter.h"
#include "scan.h"

namespace {

constexpr std::ptrdiff_t keyRoom = maxKeySize;

// A candidate from its opening colon through its closing one: writes its emoji if it is a key with
// one, and says whether it did.
bool writeEmoji(std::string_view key, Sink &out) {
  const auto value = find(emojiCodeMap, key);
  if (!value || value->empty())
    return false;
  write(out, *value);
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
    } else if (state.pendingSize < maxKeySize - 1) {
      state.pending[state.pendingSize++] = *p;
    } else {
      write(out, {state.pending, state.pendingSize});
      state.pendingSize = 0;
      return p;
    }
  }
  return end;
}

// The colons, and the bytes that no name holds (ASCII below "+", or not ASCII), in a block.
scan::Marks stops(scan::Block block) {
  return scan::equal(block, ':') | scan::belowOrNotAscii(block, '+');
}

// The first colon after the opening colon at p, or the first byte before it that no name holds,
// so that most colons in plain text cost no lookup; p + maxKeySize or later when there is neither
// within a key's reach. Reads up to p + maxKeySize + 2 blocks. Most keys end within two blocks,
// which are looked at without a branch between them.
const char *keyEnd(const char *p) {
  const scan::Marks near = stops(scan::load(p + 1)), far = stops(scan::load(p + 1 + scan::width));
  if (near | far)
    return p + 1 + scan::offset(near) + (near == 0) * scan::offset(far);
  const char *q = p + 1 + 2 * scan::width;
  for (; q < p + maxKeySize; q += scan::width)
    if (const scan::Marks found = stops(scan::load(q)))
      return q + scan::offset(found);
  return q;
}

// The bulk of a piece, where every candidate lies wholly inside it: copies a block at a time
// straight into the sink while it looks for colons. Returns where too few bytes are left for that.
const char *emojizeBulk(const char *p, const char *end, Sink &out) {
  static_assert(maxValueSize <= 32 && listingPadding >= 32 && sinkSlack >= 32 &&
                sinkSlack >= scan::width);
  char *o = out.buffer + out.size;
  char *const full = out.buffer + out.blockSize;
  const char *const last = end - (keyRoom + 3 * scan::width);
  while (p <= last) {
    const scan::Block block = scan::load(p);
    scan::store(o, block);
    if (const scan::Marks colons = scan::equal(block, ':')) {
      const std::size_t before = scan::offset(colons);
      o += before;
      p += before;
      const char *close = keyEnd(p);
      const auto value = close < p + maxKeySize && *close == ':'
                             ? findPadded(emojiCodeMap, p, static_cast<std::size_t>(close - p + 1))
                             : std::nullopt;
      if (value && !value->empty()) {
        // A fixed-size copy: the listing's padding and the sink's slack leave room for it.
        std::memcpy(o, value->data(), 32);
        o += value->size();
        p = close + 1;
      } else {
        ++o, ++p;
      }
    } else {
      o += scan::width, p += scan::width;
    }
    if (o >= full) {
      out.size = static_cast<std::size_t>(o - out.buffer);
      flush(out);
      o = out.buffer;
    }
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
    const char *close = scan::find(colon + 1, reach, ':');
    if (close == end && end - colon < keyRoom) {
      state.pendingSize = static_cast<std::size_t>(end - colon);
      std::memcpy(state.pending, colon, state.pendingSize);
      return;
    }
    if (close < reach && writeEmoji({colon, static_cast<std::size_t>(close - colon + 1)}, out)) {
      p = close + 1;
    } else {
      // The scan goes on at the closing colon, or where no colon can close a key any more.
      write(out, {colon, static_cast<std::size_t>(close - colon)});
      p = close;
    }
  }
}

void finish(Emojizer &state, Sink &out) {
  write(out, {state.pending, state.pendingSize});
  state.pendingSize = 0;
}
