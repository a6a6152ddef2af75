#include "catalogue/catalogue.h"
#include "filter.h"
#include "scan.h"
#include "vector.h"

namespace {

constexpr char32_t joiner = 0x200D;
constexpr char32_t selector = 0xFE0F;
constexpr std::string_view selectorBytes = "\xEF\xB8\x8F";

bool isRegional(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// As Unicode's grapheme rules have it, nothing joins across a control character.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// What joins the code point before it: selectors, the keycap, skin tone modifiers and tags.
bool joins(char32_t c) {
  return c == selector || c == 0xFE0E || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) ||
         (c >= 0xE0020 && c <= 0xE007F);
}

// The ASCII that can begin a cluster: the bases of the keycaps. One bit test, as the bulk asks it
// of most blocks.
bool isKeycapBase(char32_t c) {
  constexpr std::uint64_t bases = 0x3FFull << '0' | 1ull << '#' | 1ull << '*';
  return (bases >> (c & 63) & 1) & (c < 64);
}

// The strict UTF-8 sequence at [p, end): its size when it is complete, 0 when the byte at p begins
// none (overlong, surrogate, above U+10FFFF, or cut short by a byte that cannot continue it), -1
// when [p, end) begins one and ends too early to tell.
int sequenceAt(const unsigned char *p, const unsigned char *end) {
  const unsigned char lead = p[0];
  if (lead < 0x80)
    return 1;
  int size = 0;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;
  }
  for (int i = 1; i < size; ++i, low = 0x80, high = 0xBF) {
    if (p + i == end)
      return -1;
    if (p[i] < low || p[i] > high)
      return 0;
  }
  return size;
}

char32_t decode(const unsigned char *p, int size) {
  if (size == 1)
    return p[0];
  char32_t c = p[0] & (0x7F >> size);
  for (int i = 1; i < size; ++i)
    c = c << 6 | (p[i] & 0x3F);
  return c;
}

std::size_t encode(char32_t c, char *out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const std::size_t size = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  for (std::size_t i = size - 1; i > 0; --i, c >>= 6)
    out[i] = static_cast<char>(0x80 | (c & 0x3F));
  out[0] = static_cast<char>((0xF00 >> size) | c);
  return size;
}

void writePoint(Sink &out, char32_t c) {
  char bytes[4];
  write(out, {bytes, encode(c, bytes)});
}

void writeSelectors(Sink &out, std::uint64_t count) {
  for (; count > 0; --count)
    write(out, selectorBytes);
}

void writeCluster(const Demojizer &state, Sink &out) {
  writeSelectors(out, state.selectors[0]);
  for (std::size_t k = 0; k < state.size; ++k) {
    writePoint(out, state.points[k]);
    writeSelectors(out, state.selectors[k + 1]);
  }
}

// A lone code point is an emoji only where Unicode shows it as one by default, or where U+FE0F
// right after it asks for the emoji; otherwise it is text, as © and ⏸ are.
bool shownAsEmoji(std::size_t points, char32_t first, bool secondIsSelector) {
  return points > 1 || secondIsSelector || hasEmojiPresentation(first);
}

bool writeShortcode(const Demojizer &state, Sink &out) {
  char bytes[maxEmojiPoints * 4];
  std::size_t size = 0;
  for (std::size_t k = 0; k < state.size; ++k)
    size += encode(state.points[k], bytes + size);
  const auto entry = findEmoji(emojiCodeMap, {bytes, size});
  if (!entry || !shownAsEmoji(state.size, state.points[0], state.secondIsSelector))
    return false;
  write(out, entry->key);
  return true;
}

void add(Demojizer &state, char32_t c, Sink &out) {
  if (state.codePoints < 2) {
    state.secondIsSelector = state.codePoints == 1 && c == selector;
    ++state.codePoints;
  }
  if (state.spilled) {
    writePoint(out, c);
  } else if (c == selector) {
    ++state.selectors[state.size];
  } else if (state.size == maxEmojiPoints) {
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
    writePoint(out, joiner);
  state.open = false;
}

void onCodePoint(Demojizer &state, char32_t c, Sink &out) {
  if (state.open) {
    if (state.joinerPending) {
      if (!isControl(c)) {
        state.joinerPending = false;
        add(state, joiner, out);
        add(state, c, out);
        return;
      }
    } else {
      const bool pair = state.pairable && isRegional(c);
      state.pairable = false;
      if (pair || joins(c)) {
        add(state, c, out);
        return;
      }
      if (c == joiner) {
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

// One event at p: a code point, a byte that begins none, or the start of a code point that the
// piece ends inside, kept for the next piece. Returns where the input continues.
const unsigned char *step(Demojizer &state, const unsigned char *p, const unsigned char *end,
                          Sink &out) {
  const int size = sequenceAt(p, end);
  if (size > 0) {
    onCodePoint(state, decode(p, size), out);
    return p + size;
  }
  if (size == 0) {
    onInvalid(state, *p, out);
    return p + 1;
  }
  state.partialSize = static_cast<std::size_t>(end - p);
  std::memcpy(state.partial, p, state.partialSize);
  return end;
}

const char *chars(const unsigned char *p) { return reinterpret_cast<const char *>(p); }

// The strict UTF-8 sequence of 2 to 4 bytes at p, as sequenceAt gives it, and its code point,
// decided from one word: p must be readable for 4 bytes. Emoji are mostly four bytes, so that
// form is tried first.
struct Point {
  char32_t c;
  std::size_t size; // 0: the byte at p begins no such sequence
};
// Out of line: inlined at each of its calls, it would take more room than the executable has.
[[gnu::noinline]] Point pointAt(const unsigned char *p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  if ((w & 0xC0C0C0F8u) == 0x808080F0u) {
    const char32_t c =
        (w & 0x07) << 18 | (w >> 8 & 0x3F) << 12 | (w >> 16 & 0x3F) << 6 | (w >> 24 & 0x3F);
    return {c, c >= 0x10000 && c <= 0x10FFFF ? 4u : 0u};
  }
  if ((w & 0xC0C0F0u) == 0x8080E0u) {
    const char32_t c = (w & 0x0F) << 12 | (w >> 8 & 0x3F) << 6 | (w >> 16 & 0x3F);
    return {c, c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? 3u : 0u};
  }
  if ((w & 0xC0E0u) == 0x80C0u) {
    const char32_t c = (w & 0x1F) << 6 | (w >> 8 & 0x3F);
    return {c, c >= 0x80 ? 2u : 0u};
  }
  return {0, 0};
}

// A cluster cut in place, by the same rules as the state machine, when it ends within `reach`
// bytes: its length (0 when it does not, or when p begins no code point), and its code points other
// than U+FE0F, written to `emoji` as UTF-8 up to maxEmojiPoints of them. p must be readable for
// reach + cutOverread bytes: the last step may take a joiner and a code point that begin just
// inside the reach, and then reads the word after them.
constexpr std::size_t cutOverread = 10;
struct Cut {
  std::size_t length = 0, size = 0, points = 0;
  char32_t first = 0; // the first code point other than U+FE0F
  bool secondIsSelector = false;
};
[[gnu::always_inline]] inline Cut cutAt(const unsigned char *p, std::size_t reach, char *emoji) {
  Cut cut;
  std::size_t raw = 0; // code points so far, counted up to two
  const auto take = [&](Point point, const unsigned char *at) {
    if (raw == 1)
      cut.secondIsSelector = point.c == selector;
    raw += raw < 2;
    if (point.c != selector && cut.points == 0)
      cut.first = point.c;
    if (point.c != selector && ++cut.points <= maxEmojiPoints) {
      std::memcpy(emoji + cut.size, at, 4); // a fixed size; the bytes past the point do no harm
      cut.size += point.size;
    }
  };
  const auto pointOrAscii = [](const unsigned char *at) {
    return *at < 0x80 ? Point{*at, 1} : pointAt(at);
  };
  const Point first = pointOrAscii(p);
  if (first.size == 0)
    return cut;
  take(first, p);
  const unsigned char *q = p + first.size;
  // Most emoji are one code point before ASCII, which neither joins nor pairs with it.
  if (isControl(first.c) || *q < 0x80) {
    cut.length = first.size;
    return cut;
  }
  Point next = pointAt(q);
  if (isRegional(first.c) && isRegional(next.c)) {
    take(next, q);
    q += next.size;
    next = pointAt(q);
  }
  for (; q < p + reach; next = pointAt(q)) {
    if (next.size > 0 && joins(next.c)) {
      take(next, q);
      q += next.size;
      continue;
    }
    if (next.size > 0 && next.c == joiner) {
      if (const Point after = pointOrAscii(q + 3); after.size > 0 && !isControl(after.c)) {
        take(next, q);
        take(after, q + 3);
        q += 3 + after.size;
        continue;
      }
    }
    cut.length = static_cast<std::size_t>(q - p);
    break;
  }
  return cut;
}

// The lead bytes of every emoji that is not a keycap, and of every code point that joins one: a
// text without them holds nothing to replace, apart from a keycap base that one of them follows.
bool isEmojiLead(unsigned char byte) {
  constexpr std::uint64_t leads = 1ull << (0xC2 - 0xC0) | 1ull << (0xE2 - 0xC0) |
                                  1ull << (0xE3 - 0xC0) | 1ull << (0xEF - 0xC0) |
                                  1ull << (0xF0 - 0xC0) | 1ull << (0xF3 - 0xC0);
  return byte >= 0xC0 && (leads >> (byte - 0xC0) & 1);
}

// How far before p the cluster that the bytes at p may continue begins: at a keycap base right
// before p, or at the lead byte of a code point that p may end inside or follow. Never before
// `from`, where a cluster is known to begin.
std::size_t clusterBack(const unsigned char *from, const unsigned char *p) {
  if (p == from)
    return 0;
  if (p[-1] < 0x80)
    return isKeycapBase(p[-1]);
  std::ptrdiff_t back = 1;
  while (back < 4 && p - back > from && (p[-back] & 0xC0) == 0x80)
    ++back;
  return p[-back] >= 0xC0 ? static_cast<std::size_t>(back) : 0;
}

// Copies the 64 bytes at p to o, unless o is null, and gives a bit for each of them that is not
// ASCII, byte i at bit i.
[[gnu::always_inline]] inline std::uint64_t windowMarks(const unsigned char *p, char *o) {
  std::uint64_t high = 0;
#pragma GCC unroll 8
  for (int i = 0; i < 64 / scan::width; ++i) {
    const scan::Block block = scan::load(chars(p) + scan::width * i);
    if (o)
      scan::store(o + scan::width * i, block);
#if defined(__SSE2__)
    high |= std::uint64_t{scan::notAscii(block)} << scan::width * i;
#else
    // The high bit of each byte, gathered into the top byte by one multiply.
    high |= (scan::notAscii(block) >> 7) * 0x0102040810204080u >> 56 << scan::width * i;
#endif
  }
  return high;
}

// Copies the 64 bytes at p to o and gives the offset of the first of them that is not ASCII, or 64.
[[gnu::always_inline]] inline std::size_t copyWindow(const unsigned char *p, char *o) {
#if defined(__SSE2__)
  return static_cast<std::size_t>(std::countr_zero(windowMarks(p, o)));
#else
  for (std::size_t at = 0; at < 64; at += scan::width) {
    const scan::Block block = scan::load(chars(p) + at);
    scan::store(o + at, block);
    if (const scan::Marks high = scan::notAscii(block))
      return at + scan::offset(high);
  }
  return 64;
#endif
}

// An armel build runs on boards that are short of room more than of time: there the bulk cuts
// every cluster as the others cut their rarer ones, which keeps the executable within its size.
#if defined(__arm__) && !defined(__ARM_FP)
constexpr bool quickClusters = false;
#else
constexpr bool quickClusters = true;
#endif

// The keys of the short clusters: the lone code points of U+2000..U+2FFF, then those of
// U+1F000..U+1FFFF (where nearly every emoji of one code point is), by their low 12 bits; then
// the pairs of code points of U+1F1C0..U+1F1FF, by the low 6 bits of each. An entry holds where
// the key starts in the listing (16 bits) and its size (the bits above), or 0 when no value is the
// cluster; that there is a key; whether a lone code point shows as an emoji without U+FE0F; and
// whether a pair is a flag, two regional indicators.
constexpr std::uint32_t shownAlone = 1u << 31, keyed = 1u << 30, flag = 1u << 29;
constexpr std::size_t flags = 2 * 4096;
std::uint32_t shortKeys[3 * 4096];
// The longer values and the keycaps, by the hash of their bytes as they stand, U+FE0F and all
// but a last one: where each starts in the listing and its size so, then where its first entry's
// key starts and the key's size, 16 bits each; or 0. A text holds such a value mostly as the
// listing does, and then it is one cluster, as it is with a U+FE0F added or left out at its end;
// a value that another takes the slot of is left to the general way.
constexpr std::size_t valueSlots = 4096;
std::uint64_t longValues[valueSlots];
std::size_t valueSlot(const char *value, std::size_t size) {
  return hashing::hashOf(size, hashing::blocksAt(value, size)) >> 20;
}
// Both are built the first time a text is demojized, in zeroed memory, so that neither the
// executable nor a lookup pays for them. The threads of a run may each build them at once: they
// set the same bits, as atomics.
bool tablesBuilt = false;
[[gnu::noinline]] void buildTables() {
  if (__atomic_load_n(&tablesBuilt, __ATOMIC_ACQUIRE))
    return;
  for (std::size_t first = 0x26; first < 0x40; ++first)
    for (std::size_t second = 0x26; second < 0x40; ++second)
      __atomic_fetch_or(&shortKeys[flags + first * 64 + second], flag, __ATOMIC_RELAXED);
  const char *listing = emojiCodeMap.listing.data();
  for (std::size_t row = 0; row < entryCount(emojiCodeMap); ++row) {
    // The line is the key, a space and the value; the listing's padding covers the bytes read
    // past its end.
    const char *key = listing + emojiCodeMap.lines[row];
    const char *end = listing + emojiCodeMap.lines[row + 1] - 1, *value = key;
    while (*value != ' ')
      ++value;
    const auto keyBits =
        static_cast<std::uint32_t>(key - listing) | static_cast<std::uint32_t>(value - key) << 16;
    const auto size = static_cast<std::size_t>(end - ++value);
    // The first entry of a value keeps it, as findEmoji gives it.
    if (size > 8 || (size > 0 && static_cast<unsigned char>(*value) < 0x80)) {
      const std::size_t kept = size - 3 * (std::memcmp(end - 3, selectorBytes.data(), 3) == 0);
      std::uint64_t &slot = longValues[valueSlot(value, kept)];
      if (__atomic_load_n(&slot, __ATOMIC_RELAXED) == 0)
        __atomic_store_n(&slot,
                         static_cast<std::uint64_t>(value - listing) | std::uint64_t{kept} << 16 |
                             std::uint64_t{keyBits} << 32,
                         __ATOMIC_RELAXED);
    }
    // The value as the lookup compares it, without U+FE0F, up to a byte more than a flag.
    unsigned char v[9];
    std::size_t n = 0;
    for (const char *c = value; c < end && n < 9;)
      if (c[0] == '\xEF' && c[1] == '\xB8' && c[2] == '\x8F')
        c += 3;
      else
        v[n++] = static_cast<unsigned char>(*c++);
    const auto regional = [&](std::size_t i) {
      return v[i] == 0xF0 && v[i + 1] == 0x9F && v[i + 2] == 0x87 && v[i + 3] - 0xA6u < 26;
    };
    const bool four = n == 4 && v[0] == 0xF0 && v[1] == 0x9F, three = n == 3 && v[0] == 0xE2;
    const bool pair = n == 8 && regional(0) && regional(4);
    if (!four && !three && !pair)
      continue;
    const std::size_t low = (v[n - 2] & 0x3F) << 6 | (v[n - 1] & 0x3F);
    const std::size_t at =
        pair ? flags + (v[3] & 0x3F) * 64 + (v[7] & 0x3F) : std::size_t{four} << 12 | low;
    const bool shown = !pair && hasEmojiPresentation((four ? 0x1F000 : 0x2000) + low);
    if ((__atomic_load_n(&shortKeys[at], __ATOMIC_RELAXED) & keyed) == 0)
      __atomic_fetch_or(&shortKeys[at], keyBits | keyed | (shown ? shownAlone : 0),
                        __ATOMIC_RELAXED);
  }
  __atomic_store_n(&tablesBuilt, true, __ATOMIC_RELEASE);
}

// The short clusters by the length of their run of bytes that are not ASCII, up to 9: the bits of
// the word at the run that tell one and what they must be; where its entries start in shortKeys,
// and the bytes of the word that give the high and low 6 bits of its slot there; what its entry
// must hold for the run to be one cluster, and to give its key (for a lone code point with no
// U+FE0F after it, that it shows alone).
struct ShortShape {
  std::uint64_t mask, bits;
  std::uint16_t table;
  std::uint8_t high, low;
  std::uint32_t must, need;
};
constexpr ShortShape noShape = {0, 1, 0, 0, 0, 0, 0};
constexpr ShortShape shortShapes[10] = {
    noShape,
    noShape,
    noShape,
    {0xC0C0FF, 0x8080E2, 0, 8, 16, 0, shownAlone},
    {0xC0C0FFFF, 0x80809FF0, 4096, 16, 24, 0, shownAlone},
    noShape,
    {0xFFFFFFC0C0FF, 0x8FB8EF8080E2, 0, 8, 16, 0, keyed}, // U+FE0F after it
    {0xFFFFFFC0C0FFFF, 0x8FB8EF80809FF0, 4096, 16, 24, 0, keyed},
    {0xC0FFFFFFC0FFFFFF, 0x80879FF080879FF0, flags, 24, 56, flag, keyed},
    noShape,
};

// The bulk of a piece, while no cluster is open: windows of 64 bytes whose short clusters, and
// values as the listing holds them, are taken from the window's marks and tables; longer runs
// without an emoji lead byte a vector at a time; other clusters that end within 48 bytes cut and
// looked up in place. Longer clusters go through the state machine. Returns where too few bytes
// are left for that.
const unsigned char *demojizeBulk(Demojizer &state, const unsigned char *p,
                                  const unsigned char *end, Sink &out) {
  constexpr std::size_t reach = 48, window = 64;
  static_assert(maxKeySize <= reach && listingPadding >= reach && sinkSlack >= window + reach);
  // A cluster looked up in place stays inside the piece, though it may begin up to a window past
  // where the loop stands.
  constexpr std::ptrdiff_t margin = window + reach + cutOverread;
  char *o = out.buffer + out.size;
  char *const full = out.buffer + out.blockSize;
  int quiet = 0; // windows in a row that held only ASCII
  if constexpr (quickClusters)
    buildTables();
  const char *listing = emojiCodeMap.listing.data();
  while (end - p > margin && !state.open) {
    if (o >= full) {
      out.size = static_cast<std::size_t>(o - out.buffer);
      flush(out);
      o = out.buffer;
    }
    const unsigned char *from = p; // where a cluster is known to begin
    std::size_t plain;
    if constexpr (quickClusters) {
      // Only the general way needs the window copied as it stands: a cluster taken here copies
      // the ASCII before it itself.
      std::uint64_t high = windowMarks(p, nullptr);
      // Most clusters are short, and end before ASCII: each of those that begin in the window's
      // first `stride` bytes is taken from its marks, which cover the byte after it, and its key
      // from the table, the ASCII before it copied where the output now is. Near the
      // piece's end the ASCII after a cluster is left to the round after, as a copy of it would
      // read past the piece.
      constexpr std::size_t stride = window - 8;
      const unsigned char *const base = p;
      if (high != 0 && end - p > margin + std::ptrdiff_t{window}) {
        quiet = 0;
        std::uint64_t starts = high & (~std::uint64_t{0} >> (window - stride));
        const unsigned char *resume = nullptr;
        while (starts != 0 && o < full) {
          const auto at = static_cast<std::size_t>(std::countr_zero(starts));
          const unsigned char *q = base + at;
          // The run's length: up to 63, and no more than to the window's end; and up to 9.
          const std::uint64_t ascii = ~(high >> at);
          const auto run =
              static_cast<std::size_t>(std::countr_zero(ascii | std::uint64_t{1} << 63));
          std::uint64_t w;
          std::memcpy(&w, q, 8);
          const ShortShape &shape = shortShapes[std::countr_zero(ascii | 0x200)];
          const std::uint32_t entry = __atomic_load_n(
              &shortKeys[shape.table + ((w >> shape.high & 0x3F) << 6 | (w >> shape.low & 0x3F))],
              __ATOMIC_RELAXED);
          // A cluster begins at q unless a keycap base stands before it, and then at that; at
          // the window's start, one begins at q.
          const bool capped = isKeycapBase(q[-static_cast<std::ptrdiff_t>(at != 0)]);
          const unsigned char *begin = q;
          const char *key;
          std::size_t keySize;
          if (((w & shape.mask) == shape.bits) & ((entry & shape.must) == shape.must) & !capped) {
            // A cluster with no key stays as it is.
            const bool keyed = (entry & shape.need) != 0;
            key = keyed ? listing + (entry & 0xFFFF) : chars(q);
            keySize = keyed ? entry >> 16 & 0x3F : run;
          } else {
            // A longer value or a keycap as the listing holds it, which ASCII ends inside the
            // window.
            begin -= capped;
            const std::size_t whole = run + capped;
            if (whole < 4 || whole > maxValueSize + 3)
              break;
            std::uint32_t last;
            std::memcpy(&last, begin + whole - 3, 4);
            const std::size_t size = whole - 3 * ((last & 0xFFFFFF) == 0x8FB8EF); // U+FE0F
            // One that the window ends inside is left for the next, which starts at it.
            if (at + run >= window) {
              resume = begin;
              starts = 0;
              break;
            }
            const std::uint64_t value =
                __atomic_load_n(&longValues[valueSlot(chars(begin), size)], __ATOMIC_RELAXED);
            if ((value >> 16 & 0xFFFF) != size ||
                !hashing::samePadded(listing + (value & 0xFFFF), chars(begin), size))
              break;
            key = listing + (value >> 32 & 0xFFFF);
            keySize = value >> 48;
          }
          windowMarks(p, o);
          o += begin - p;
          // Most keys are short: a fixed-size copy of 32 bytes, and the rest for the few longer.
          std::memcpy(o, key, 32);
          if (keySize > 32)
            std::memcpy(o + 32, key + 32, 16);
          o += keySize;
          p = q + run;
          starts &= ~std::uint64_t{1} << (at + run - 1);
        }
        if (o >= full)
          continue;
        if (starts == 0) {
          // The rest of the stride is ASCII, or a cluster that it ends inside and that is taken;
          // a keycap base at its end, or a longer cluster that the window cuts, is left for the
          // next window.
          windowMarks(p, o);
          const unsigned char *next =
              resume ? resume : std::max(p, base + stride - isKeycapBase(base[stride - 1]));
          o += next - p;
          p = next;
          continue;
        }
        // A cluster of another shape, which the general way takes from a window that starts here.
        from = p;
      }
      high = windowMarks(p, o);
      plain = static_cast<std::size_t>(std::countr_zero(high));
    } else {
      plain = copyWindow(p, o);
    }
    // A run of ASCII a window or two long is taken a window at a time; one that ends in a keycap
    // base leaves it for the next window, where a cluster may begin at it.
    if (plain == window && ++quiet < 3) {
      const std::size_t step = window - isKeycapBase(p[window - 1]);
      p += step;
      o += step;
      continue;
    }
    quiet = 0;
    const unsigned char *q = p + plain;
    // The cluster cut here: its length, and its key (null when it has none).
    std::size_t length = 0, keySize = 0;
    const char *key = nullptr;
    // A cluster begins at q unless a keycap base stands before it.
    const bool lead = plain < window && isEmojiLead(*q);
    if (length > 0) {
      p = q;
      o += plain;
    } else {
      const std::size_t limit = std::min<std::size_t>(end - p - margin, full - o);
      // The vector path takes runs longer than a window, and those that hold code points that
      // begin no emoji; near the end of the sink's block it starts again from p, so as to move on
      // however little room is left.
      if (!lead)
        plain = plain < limit ? plain + copyPlain(chars(q), limit - plain, o + plain)
                              : copyPlain(chars(p), limit, o);
      p += plain;
      o += plain;
      // Where the copy stopped, a cluster may begin a little earlier; most long runs end where a
      // cluster begins, which the next round looks at.
      const std::size_t back = clusterBack(from, p);
      if (!lead && back == 0)
        continue;
      p -= back;
      o -= back;
      if (!isEmojiLead(p[back]))
        continue;
      char emoji[maxEmojiPoints * 4 + paddedKeySize];
      const Cut cut = cutAt(p, reach, emoji);
      if (cut.length == 0) {
        out.size = static_cast<std::size_t>(o - out.buffer);
        do
          p = step(state, p, end, out);
        while (state.open && p < end);
        o = out.buffer + out.size;
        continue;
      }
      const auto entry = cut.points <= maxEmojiPoints
                             ? findEmojiPadded(emojiCodeMap, emoji, cut.size)
                             : std::nullopt;
      length = cut.length;
      if (entry && shownAsEmoji(cut.points, cut.first, cut.secondIsSelector)) {
        key = entry->key.data();
        keySize = entry->key.size();
      }
    }
    // Fixed-size copies: the listing's padding, the piece's margin and the sink's slack leave
    // room for them.
    std::memcpy(o, key ? key : chars(p), reach);
    o += key ? keySize : length;
    p += length;
  }
  out.size = static_cast<std::size_t>(o - out.buffer);
  if (o >= full)
    flush(out);
  return p;
}

} // namespace

void feed(Demojizer &state, std::string_view input, Sink &out) {
  const auto *p = reinterpret_cast<const unsigned char *>(input.data());
  const auto *const end = p + input.size();
  // A code point that the last piece ended inside: complete it, or find that it is none.
  while (state.partialSize > 0 && p < end) {
    state.partial[state.partialSize] = *p;
    const int size = sequenceAt(state.partial, state.partial + state.partialSize + 1);
    if (size < 0) {
      ++state.partialSize, ++p;
    } else if (size > 0) {
      ++p;
      state.partialSize = 0;
      onCodePoint(state, decode(state.partial, size), out);
    } else {
      dropPartial(state, out);
    }
  }
  while (p < end) {
    if (!state.open) {
      p = demojizeBulk(state, p, end, out);
      if (p == end)
        return;
    }
    if (!state.open) {
      // Plain ASCII goes out as it stands; only a keycap base right before other text can begin
      // a cluster.
      const auto *high =
          reinterpret_cast<const unsigned char *>(scan::findNotAscii(chars(p), chars(end)));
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
  dropPartial(state, out);
  if (state.open)
    close(state, out);
}
