#include "demojize_windows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>

#include "catalogue/catalogue.h"
#include "demojize_cut.h"
#include "demojize_rule.h"
#include "scan.h"
#include "text/utf8.h"
#include "vector.h"

namespace demojize {
namespace {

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

// The keys of the short clusters, 4096 slots for each of their kinds: the lone code points of
// U+2000..U+2FFF, then those of U+1F000..U+1FFFF (where nearly every emoji of one code point is),
// by their low 12 bits; then the pairs of code points of U+1F1C0..U+1F1FF, by the low 6 bits of
// each. An entry holds where the key starts in the listing (16 bits) and its size (the bits
// above), or 0 when no value is the cluster; that there is a key; whether a lone code point shows
// as an emoji without U+FE0F; and whether a pair is a flag, two regional indicators.
constexpr std::uint32_t shownAlone = 1u << 31, keyed = 1u << 30, flag = 1u << 29;
constexpr std::size_t slots = 4096, pictographs = slots, flags = 2 * slots;
std::uint32_t shortKeys[3 * slots];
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
// Both are built once, in zeroed memory, so that neither the executable nor a lookup pays for them.
bool tablesBuilt = false;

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

std::size_t slotOf(const ShortShape &shape, std::uint64_t word) {
  return shape.table + ((word >> shape.high & 0x3F) << 6 | (word >> shape.low & 0x3F));
}

// The code points from `first` to `last`: all those that differ only in some of their low 12
// bits, or one.
struct Span {
  char32_t first, last;
};
constexpr Span symbols = {0x2000, 0x2FFF}, pictographic = {0x1F000, 0x1FFFF},
               regionals = {0x1F1C0, 0x1F1FF}, selectorAfter = {emojiSelector, emojiSelector};

// The code point as UTF-8 in a word, the first byte lowest, and its size.
struct Encoded {
  std::uint64_t word;
  std::size_t size;
};
constexpr Encoded encoded(char32_t c) {
  char bytes[4] = {};
  const std::size_t size = utf8::encode(c, bytes);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < size; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << 8 * i;
  return {word, size};
}

// Not a constant expression: a shape that cannot be made stops the build.
void noSuchShape() {}

// The shape of the runs of one code point of each span after another, the run's length and the
// first code point of the first span: the bytes that all of them share, and the two that vary,
// each over its low 6 bits, which give the slot of 12 bits.
struct Shaped {
  std::size_t size;
  ShortShape shape;
  char32_t first;
};
constexpr Shaped shapeOf(std::initializer_list<Span> spans, std::size_t table, std::uint32_t must,
                         std::uint32_t need) {
  std::size_t size = 0, points = 1;
  std::uint64_t first = 0, last = 0;
  for (const Span span : spans) {
    const Encoded low = encoded(span.first), high = encoded(span.last);
    if (low.size != high.size || size + low.size > 8)
      noSuchShape();
    first |= low.word << 8 * size;
    last |= high.word << 8 * size;
    size += low.size;
    points *= span.last - span.first + 1;
  }
  ShortShape shape = {0, 0, static_cast<std::uint16_t>(table), 0, 0, must, need};
  std::size_t varying = 0, matched = 1;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned a = first >> 8 * i & 0xFF, b = last >> 8 * i & 0xFF, same = ~(a ^ b) & 0xFF;
    shape.mask |= std::uint64_t{same} << 8 * i;
    shape.bits |= std::uint64_t{a & same} << 8 * i;
    if (same == 0xFF)
      continue;
    if (same != 0xC0 || (a & 0x3F) != 0 || (b & 0x3F) != 0x3F)
      noSuchShape();
    (varying++ == 0 ? shape.high : shape.low) = static_cast<std::uint8_t>(8 * i);
    matched *= 64;
  }
  // The mask must tell exactly the spans' runs.
  if (varying != 2 || matched != points)
    noSuchShape();
  return {size, shape, spans.begin()->first};
}

constexpr Shaped loneSymbol = shapeOf({symbols}, 0, 0, shownAlone),
                 lonePictograph = shapeOf({pictographic}, pictographs, 0, shownAlone),
                 flagPair = shapeOf({regionals, regionals}, flags, flag, keyed);

constexpr std::array<ShortShape, 10> shortShapes = [] {
  std::array<ShortShape, 10> shapes;
  // No run matches bits outside its mask.
  shapes.fill({0, 1, 0, 0, 0, 0, 0});
  for (const Shaped &s :
       {loneSymbol, lonePictograph, shapeOf({symbols, selectorAfter}, 0, 0, keyed),
        shapeOf({pictographic, selectorAfter}, pictographs, 0, keyed), flagPair})
    shapes[s.size] = s.shape;
  return shapes;
}();

} // namespace

[[gnu::noinline]] void buildTables() {
  if constexpr (quickClusters) {
    if (tablesBuilt)
      return;
    // Every pair of regional indicators is a flag.
    for (char32_t first = 0x1F1E6; first <= 0x1F1FF; ++first)
      for (char32_t second = 0x1F1E6; second <= 0x1F1FF; ++second)
        shortKeys[flags + (first & 0x3F) * 64 + (second & 0x3F)] |= flag;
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
        const std::size_t kept =
            size - 3 * (std::memcmp(end - 3, emojiSelectorBytes.data(), 3) == 0);
        std::uint64_t &slot = longValues[valueSlot(value, kept)];
        if (slot == 0)
          slot = static_cast<std::uint64_t>(value - listing) | std::uint64_t{kept} << 16 |
                 std::uint64_t{keyBits} << 32;
      }
      // The value as the lookup compares it, without U+FE0F, up to a byte more than a flag.
      unsigned char v[9] = {};
      std::size_t n = 0;
      const std::string_view text(value, static_cast<std::size_t>(end - value));
      for (std::size_t i = 0; i < text.size() && n < 9;)
        if (isSelectorAt(text, i))
          i += emojiSelectorBytes.size();
        else
          v[n++] = static_cast<unsigned char>(text[i++]);
      const Shaped *shaped = n == loneSymbol.size       ? &loneSymbol
                             : n == lonePictograph.size ? &lonePictograph
                             : n == flagPair.size       ? &flagPair
                                                        : nullptr;
      std::uint64_t word;
      std::memcpy(&word, v, 8);
      if (!shaped || (word & shaped->shape.mask) != shaped->shape.bits)
        continue;
      const std::size_t at = slotOf(shaped->shape, word);
      // A lone code point's slot is its low 12 bits.
      const bool shown =
          shaped != &flagPair && hasEmojiPresentation(shaped->first + (at - shaped->shape.table));
      std::uint32_t &entry = shortKeys[at];
      if ((entry & keyed) == 0)
        entry |= keyBits | keyed | (shown ? shownAlone : 0);
    }
    tablesBuilt = true;
  }
}

const unsigned char *bulk(Demojizer &state, const unsigned char *p, const unsigned char *end,
                          Sink &out) {
  constexpr std::size_t reach = 48, window = 64;
  static_assert(maxClassicKeySize <= reach && listingPadding >= reach &&
                sinkSlack >= window + std::max(reach, maxKeySize));
  // By the sets a run chose, every cluster goes the general way, its key looked up by its bytes.
  const bool bySets = demojize::bySets(state);
  // A cluster looked up in place stays inside the piece, though it may begin up to a window past
  // where the loop stands.
  constexpr std::ptrdiff_t margin = window + reach + cutOverread;
  char *o = out.buffer + out.size;
  char *const full = out.buffer + out.blockSize;
  int quiet = 0; // windows in a row that held only ASCII
  if constexpr (quickClusters)
    if (!tablesBuilt && !bySets)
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
    if (quickClusters && !bySets) {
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
          const std::uint32_t entry = shortKeys[slotOf(shape, w)];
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
            const std::uint64_t value = longValues[valueSlot(chars(begin), size)];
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
    // Whether the window's first byte that is not ASCII may begin an emoji.
    const bool lead = plain < window && isEmojiLead(*q);
    const std::size_t limit = std::min<std::size_t>(end - p - margin, full - o);
    // The vector path takes runs longer than a window, and those that hold code points that begin
    // no emoji; near the end of the sink's block it starts again from p, so as to move on however
    // little room is left.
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
    char emoji[maxTonedPoints * 4 + paddedKeySize];
    const Cut cut = cutAt(p, reach, emoji);
    if (cut.length == 0) {
      out.size = static_cast<std::size_t>(o - out.buffer);
      do
        p = step(state, p, end, out);
      while (state.open && p < end);
      o = out.buffer + out.size;
      continue;
    }
    std::string_view key;
    if (bySets) {
      key = cut.points <= maxTonedPoints ? keyOf(keysOf(state), emoji, cut.size) : key;
    } else if (cut.points <= maxEmojiPoints) {
      const auto entry = findEmojiPadded(emojiCodeMap, emoji, cut.size);
      key = entry ? entry->key : key;
    }
    const bool keyed = !key.empty() && shownAsEmoji(cut.points, cut.first, cut.secondIsSelector);
    // Fixed-size copies: the listing's padding, the piece's margin and the sink's slack leave
    // room for them. A set's name is written in its colons.
    if (keyed && bySets) {
      *o = ':';
      std::memcpy(o + 1, key.data(), key.size());
      o[key.size() + 1] = ':';
      o += key.size() + 2;
    } else {
      std::memcpy(o, keyed ? key.data() : chars(p), reach);
      o += keyed ? key.size() : cut.length;
    }
    p += cut.length;
  }
  out.size = static_cast<std::size_t>(o - out.buffer);
  if (o >= full)
    flush(out);
  return p;
}

} // namespace demojize
