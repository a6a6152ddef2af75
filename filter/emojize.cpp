#include <algorithm>
#include <bit>
#include <cstring>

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
[[gnu::noinline]] const char *keyEnd(const char *p, const char *end) {
  while (p < end && inKey(*p))
    ++p;
  return p;
}

// What a key gives: an emoji (noEmoji: none) and its own tones, first | second << 4.
struct Match {
  std::uint16_t emoji = noEmoji;
  std::uint8_t tones = 0;
};

const Codes noCodes;

const NameTable &namesOf(Emojizer &state) {
  if (!state.names)
    state.names = &nameTable(state.codes ? *state.codes : noCodes);
  return *state.names;
}

// Discord's toned form of a key that the table lacks, ":NAME_toneN:" for ":NAME:" in tone N, from
// the `size` bytes at key, readable for nameTablePadding bytes past their end.
[[gnu::noinline]] Match discordTone(const NameTable &table, const char *key, std::size_t size) {
  constexpr std::size_t suffix = sizeof "_toneN" - 1;
  if (size < suffix + 3 || std::memcmp(key + size - suffix - 1, "_tone", 5) != 0 ||
      key[size - 2] < '1' || key[size - 2] > '5')
    return {};
  char base[maxKeySize + nameTablePadding] = {};
  std::memcpy(base, key, size - suffix - 1);
  base[size - suffix - 1] = ':';
  const NameRecord *slot = findNameOutOfLine(table, base + 1, size - suffix - 1);
  if (!slot || slot->emoji == noEmoji || slot->tones != 0 || !takesTone(slot->emoji))
    return {};
  return {slot->emoji, static_cast<std::uint8_t>(key[size - 2] - '0')};
}

// What a key that may lie at the end of its memory gives.
Match emojiOf(Emojizer &state, std::string_view key) {
  if (key.size() > maxKeySize)
    return {};
  char padded[maxKeySize + nameTablePadding] = {};
  std::memcpy(padded, key.data(), key.size());
  const NameTable &table = namesOf(state);
  if (const NameRecord *slot = findNameOutOfLine(table, padded + 1, key.size() - 1))
    return {slot->emoji, slot->tones};
  return discordTone(table, padded, key.size());
}

// Writes an emoji in the tones of its own name, first | second << 4, to o; gives the size.
std::size_t writeOwnTones(char *o, std::uint16_t emoji, std::uint8_t tones) {
  const unsigned first = tones & 0xF, second = tones >> 4;
  return second ? tonedSequence(emoji, first, second, o) : tonedSequence(emoji, first, o);
}

// Slack's skin tone shortcodes, ":skin-tone-2:" (light) to ":skin-tone-6:" (dark), right after a
// shortcode whose emoji takes a tone. For the `size` bytes at p that follow one: the tone they give
// (1 to 5), 0 when they begin no such shortcode, or -1 when they end too early to tell.
constexpr std::string_view slackPrefix = ":skin-tone-";
constexpr std::size_t slackSize = slackPrefix.size() + 2;
int slackTone(const char *p, std::size_t size) {
  for (std::size_t i = 0; i < std::min(size, slackSize); ++i)
    if (i < slackPrefix.size()    ? p[i] != slackPrefix[i]
        : i == slackPrefix.size() ? p[i] < '2' || p[i] > '6'
                                  : p[i] != ':')
      return 0;
  return size < slackSize ? -1 : p[slackPrefix.size()] - '1';
}

void writeToned(Sink &out, std::uint16_t emoji, unsigned tone) {
  char sequence[maxTonedSize];
  write(out, {sequence, tonedSequence(emoji, tone, sequence)});
}

// Writes the emoji of a ":name:" that ends right before p: in the tone of a Slack shortcode right
// after it, or else in the run's tone, where it takes one. Returns where the text goes on; `end`
// when the input so far ends inside what may be a Slack shortcode, which the state then keeps.
const char *writeMatch(Emojizer &state, Match match, const char *p, const char *end, Sink &out) {
  const std::uint16_t emoji = match.emoji;
  if (match.tones != 0) {
    char sequence[maxTonedSize];
    write(out, {sequence, writeOwnTones(sequence, emoji, match.tones)});
    return p;
  }
  // Without a tone to write, and with no Slack shortcode after it, the tone tables stay untouched.
  if ((state.tone == 0 && p < end && *p != ':') || !takesTone(emoji)) {
    write(out, emojiSequence(emoji));
    return p;
  }
  const int slack = slackTone(p, static_cast<std::size_t>(end - p));
  if (slack < 0) {
    state.toned = emoji;
    state.pendingSize = static_cast<std::size_t>(end - p);
    std::memmove(state.pending, p, state.pendingSize); // p may be the pending bytes themselves
    return end;
  }
  writeToned(out, emoji, slack > 0 ? static_cast<unsigned>(slack) : state.tone);
  return slack > 0 ? p + slackSize : p;
}

// Goes on with what an earlier piece of input left open, a candidate or what may be a Slack
// shortcode; returns where the input continues, `end` if it is still open.
const char *continuePending(Emojizer &state, const char *p, const char *end, Sink &out) {
  if (state.toned != noEmoji) {
    const std::size_t kept = state.pendingSize;
    const std::size_t added = std::min<std::size_t>(slackSize - kept, end - p);
    std::memcpy(state.pending + kept, p, added);
    state.pendingSize = 0;
    const std::uint16_t emoji = state.toned;
    state.toned = noEmoji;
    const char *const after =
        writeMatch(state, {emoji}, state.pending, state.pending + kept + added, out);
    if (state.toned != noEmoji)
      return end;
    // The bytes held that no Slack shortcode took are text again, from where they stand.
    const char *const held = state.pending + kept;
    if (after >= held)
      return p + (after - held);
    char again[slackSize];
    const std::size_t size = static_cast<std::size_t>(held - after);
    std::memcpy(again, after, size);
    feed(state, {again, size}, out);
    return p;
  }
  for (; p < end; ++p) {
    if (*p == ':') {
      state.pending[state.pendingSize] = ':';
      if (const Match match = emojiOf(state, {state.pending, state.pendingSize + 1});
          match.emoji != noEmoji) {
        state.pendingSize = 0;
        return writeMatch(state, match, p + 1, end, out);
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

// Whether the name at t, in a table's text, is the `size` bytes at p (a name and its colon), as
// nametable::sameName tells, or false. Any record will do: the one that an empty slot gives too,
// which is then the name looked for, whatever slot holds it. Both are read for 32 bytes, which
// the text's padding and the bulk's margin hold.
[[gnu::always_inline]] inline bool startsName(const char *t, const char *p, std::size_t size) {
#if defined(__SSE2__)
  static_assert(nameTablePadding >= 32 - 16);
  const auto same = [&](std::size_t at) {
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(scan::load(t + at), scan::load(p + at))));
  };
  const std::uint64_t equal = same(0) | std::uint64_t{same(16)} << 16;
  // A longer name is left to the lookup out of line.
  return size <= 32 && (~equal & ((std::uint64_t{1} << size) - 1)) == 0;
#else
  // Two words without a branch, which most names fit; a longer one's rest compared after.
  using hashing::lowBytes, hashing::wordAt;
  const std::uint64_t differ =
      ((wordAt(t) ^ wordAt(p)) & lowBytes(size)) |
      ((wordAt(t + 8) ^ wordAt(p + 8)) & (size > 8 ? lowBytes(size - 8) : 0));
  if (size > 16) [[unlikely]]
    return differ == 0 && nametable::sameName(t + 16, p + 16, size - 16);
  return differ == 0;
#endif
}

// Copies n bytes, n ≤ runCopy, as runCopy: the rest lands in the sink's slack, read from bytes
// that the bulk's margin keeps inside the piece. A fixed size, so that no branch depends on n.
constexpr std::size_t runCopy = 64;
void copyRun(char *&o, const char *p, std::size_t n) {
  std::memcpy(o, p, runCopy);
  o += n;
}

// The bulk of a piece, a stretch of up to 1 KiB at a time: first where keys may open in it and
// where its colons are; then, for each of those openings whose next colon closes a key that lies
// after the last one replaced, the text copied up to it and its emoji written. The branches on the
// lookups are the likely way nearly always (a candidate that looks like a key mostly is one), so
// the output waits for no lookup. Returns where fewer than a stretch's margin of bytes are left.
const char *emojizeBulk(Emojizer &state, const char *p, const char *end, Sink &out) {
  constexpr std::size_t stretch = 1024;
  static_assert(stretch % 64 == 0);
  // A candidate may close, and be copied, up to this far past its stretch; its key is read in
  // whole words.
  constexpr std::ptrdiff_t margin = runCopy + 32;
  static_assert(margin >= 64 + scan::width && margin >= 64 + 1);
  static_assert(sinkSlack >= runCopy + 32 &&
                margin >= static_cast<std::ptrdiff_t>(maxKeySize + nameTablePadding));
  const unsigned tone = state.tone;
  const NameTable *table = nullptr;
  // The openings, in 2 KiB of stack: for threads and for a 16 KiB stack limit (ulimit -s 16)
  // alike. The colons of the stretch and of the 64 bytes after it.
  std::uint16_t openings[stretch + openingSlack];
  std::uint64_t colons[stretch / 64 + 1];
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
  // Where the records place their sequences from.
  const char *const sequences = emojiSequence(0).data();
  while (end - p >= margin + 256) {
    // Text without a colon is copied as it is scanned, 64 bytes at a time.
    const std::size_t room = std::min<std::size_t>(end - p - margin, full - o);
    const std::size_t plain = std::min(copyColonFree(p, room, o), room);
    o += plain;
    p += plain;
    flushIfFull();
    if (plain == room)
      continue;
    const char *base = p;
    const std::size_t size = std::min<std::size_t>(stretch, end - p - margin) / 64 * 64;
    const std::size_t count = keyOpenings(base, size, openings, colons);
    if (count > 0 && !table) [[unlikely]]
      table = &namesOf(state);
    // The table's fields in locals: the output's stores, through char pointers, could change
    // anything else, which would then be read again for every candidate.
    const NameSlot *const slots = count > 0 ? table->slots : nullptr;
    const std::size_t mask = count > 0 ? table->mask : 0;
    const char *const text = count > 0 ? table->text : nullptr;
    // One loop over the openings: their tables' lines stay in the cache (a text uses few names
    // often), so that the loads of a lookup seldom wait, and split loops would cost more in
    // their stores and loads of each candidate than they would save.
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t open = openings[k];
      // The next colon: bits of the colons from the one after the opening on, 57 of them at least.
      std::uint64_t next;
      std::memcpy(&next, reinterpret_cast<const char *>(colons) + (open + 1) / 8, 8);
      const unsigned shift = (open + 1) % 8;
      auto span = static_cast<std::size_t>(std::countr_zero(next >> shift)) + 1;
      const char *colon = base + open;
      // No colon among the bits read: a long key, or none, which a byte outside keys soon shows.
      if (span > 64 - shift) [[unlikely]] {
        const char *stop = keyEnd(colon + 1, colon + keyRoom);
        span = *stop == ':' ? static_cast<std::size_t>(stop - colon) : keyRoom;
      }
      // Every key byte lies above the space: so the colon of a time such as 10:30 is seldom
      // looked up with the next shortcode's. Both tests in one branch, which the text decides:
      // as three, they mispredict more. The byte read lies inside the margin whatever the span.
      if ((span - 2 >= keyRoom - 2) | (static_cast<signed char>(colon[span - 1]) <= ' '))
        continue;
      // The record that the name's first slot gives, compared at once: mostly the name's own.
      const NameSlot first = slots[nametable::hashOf(colon + 1, span) & mask];
      const auto *slot = reinterpret_cast<const NameRecord *>(text + 8 * std::size_t{first >> 8});
      if (!startsName(slot->name(), colon + 1, span)) [[unlikely]]
        slot = first == 0 ? nullptr : findNameOutOfLine(*table, colon + 1, span);
      // Not a key, one without an emoji, or inside a key already replaced.
      Match match = slot ? Match{slot->emoji, slot->tones} : Match{};
      if (!slot) [[unlikely]]
        match = discordTone(*table, colon, span + 1);
      const std::uint16_t emoji = match.emoji;
      if (emoji == noEmoji || colon < p)
        continue;
      // Runs between keys are mostly short: fixed-size copies, the last one overshooting.
      while (colon - p > static_cast<std::ptrdiff_t>(runCopy)) {
        std::memcpy(o, p, runCopy);
        o += runCopy;
        p += runCopy;
        flushIfFull();
      }
      copyRun(o, p, static_cast<std::size_t>(colon - p));
      p = colon + span + 1;
      // A tone only where the run asks for one or a Slack shortcode may follow, which the
      // margin holds whole.
      static_assert(sinkSlack >= runCopy + maxTonedSize && margin >= 64 + slackSize);
      if (match.tones != 0) {
        o += writeOwnTones(o, emoji, match.tones);
      } else if ((tone != 0 || *p == ':') && takesTone(emoji)) {
        const int slack = slackTone(p, slackSize);
        o += tonedSequence(emoji, slack > 0 ? static_cast<unsigned>(slack) : tone, o);
        p += slack > 0 ? slackSize : 0;
      } else {
        // A fixed-size copy, from where the record placed it: the catalogue's padding and the
        // sink's slack leave room for it. (A Discord tone has tones of its own, so a record.)
        static_assert(maxKeyedSequenceSize <= 32 && sequencePadding >= 32 && sinkSlack >= 32);
        std::memcpy(o, sequences + slot->sequenceAt, 32);
        o += slot->sequenceSize;
      }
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
  while (p < end && (state.pendingSize > 0 || state.toned != noEmoji))
    p = continuePending(state, p, end, out);
  p = emojizeBulk(state, p, end, out);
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
    const Match match = stop < reach && *stop == ':'
                            ? emojiOf(state, {colon, static_cast<std::size_t>(stop - colon + 1)})
                            : Match{};
    if (match.emoji != noEmoji) {
      p = writeMatch(state, match, stop + 1, end, out);
    } else {
      // The scan goes on at the closing colon, at the byte that no key holds, or where no colon
      // can close a key any more.
      write(out, {colon, static_cast<std::size_t>(stop - colon)});
      p = stop;
    }
  }
}

void finish(Emojizer &state, Sink &out) {
  if (state.toned != noEmoji)
    writeToned(out, state.toned, state.tone);
  state.toned = noEmoji;
  write(out, {state.pending, state.pendingSize});
  state.pendingSize = 0;
}

void prepare(const Emojizer &state) { nameTable(state.codes ? *state.codes : noCodes); }
