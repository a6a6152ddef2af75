/*
 * Chooses at run time which instruction set the filters' block loops use, and sends each call to
 * the loops built for it. Detection reads the processor's features on x86-64 and the kernel's
 * report on 32-bit ARM, and elsewhere the answer is fixed when compiling. The result is kept in
 * one shared byte that every entry point reads through vectorPath and useVectorPath overwrites.
 * The portable and SSE2 operations are defined here and plugged into the shared loop templates,
 * while AVX2 and NEON calls go to functions declared in vector_paths.h.
 */
#include "vector.h"

#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#endif
#if defined(__arm__)
#include <sys/auxv.h>
#endif

#include "vector_loops.h"
#include "vector_paths.h"

namespace {

// Eight bytes in a word: the high bit of each byte is its mark.
struct Plain {
  static constexpr std::size_t width = 8;
  using V = std::uint64_t;
  using Marks = std::uint64_t;
  static constexpr V ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  static V load(const char *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(char *p, V v) { std::memcpy(p, &v, sizeof v); }
  // Exact: no carry crosses a byte.
  static Marks equal(V v, unsigned char c) {
    // Bytes equal to c become zero. Adding 0x7F to the low seven bits of each byte then carries
    // into its high bit unless they were zero. With c = 0x3A, a byte 0x3A gives 0x7F, whose clear
    // high bit is inverted into a mark, while 0x3B gives 1 + 0x7F = 0x80 and no mark. Or-ing x
    // back in rejects a difference of exactly 0x80.
    const V x = v ^ ones * c;
    return ~(((x & ~highs) + ~highs) | x) & highs;
  }
  static Marks notAscii(V v) { return v & highs; }
  // Eight marks, one a byte, as eight bits.
  static std::uint64_t bits(Marks m) { return (m >> 7) * 0x0102040810204080u >> 56; }
  static Marks emojiLeads(V v) {
    return equal(v, 0xC2) | equal(v, 0xE2) | equal(v, 0xE3) | equal(v, 0xEF) | equal(v, 0xF0) |
           equal(v, 0xF3);
  }
  // A mark in byte 2 is bit 23, and 23 / 8 = 2. With no mark the count is 64, which gives 8, the
  // width.
  static std::size_t first(Marks m) { return static_cast<std::size_t>(std::countr_zero(m)) / 8; }
  static Marks next(Marks m) { return m & (m - 1); }
};

#if defined(__x86_64__)
struct Sse2 {
  static constexpr std::size_t width = 16;
  // keyOpenings tests only that this member exists, not its value. Its presence selects the branch
  // that calls aboveSpace, which Plain does not provide.
  static constexpr bool bitEach = true; // a mark a bit
  using V = __m128i;
  using Marks = std::uint32_t;
  static V load(const char *p) { return _mm_loadu_si128(reinterpret_cast<const V *>(p)); }
  static void store(char *p, V v) { _mm_storeu_si128(reinterpret_cast<V *>(p), v); }
  static Marks marks(V v) { return static_cast<Marks>(_mm_movemask_epi8(v)); }
  static V same(V v, unsigned char c) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
  }
  static Marks equal(V v, unsigned char c) { return marks(same(v, c)); }
  static Marks notAscii(V v) { return marks(v); }
  // The compare is signed, so bytes from 0x80 up count as negative and are not flagged, while 0x21
  // to 0x7F are.
  static Marks aboveSpace(V v) { return marks(_mm_cmpgt_epi8(v, _mm_set1_epi8(' '))); }
  static Marks bits(Marks m) { return m; }
  static Marks emojiLeads(V v) {
    // The six compares are merged before the marks are extracted, so one movemask serves them all.
    return marks(_mm_or_si128(_mm_or_si128(_mm_or_si128(same(v, 0xC2), same(v, 0xE2)),
                                           _mm_or_si128(same(v, 0xE3), same(v, 0xEF))),
                              _mm_or_si128(same(v, 0xF0), same(v, 0xF3))));
  }
  static std::size_t first(Marks m) { return static_cast<std::size_t>(std::countr_zero(m)); }
  static Marks next(Marks m) { return m & (m - 1); }
};

VectorPath widest() {
  unsigned a, b, c, d;
  // AVX2 needs the instructions (leaf 7) and an operating system that saves the YMM registers
  // (OSXSAVE, then XCR0's SSE and AVX state bits).
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
    return VectorPath::sse2;
  unsigned low, high;
  // xgetbv is an invalid instruction unless the system has set OSXSAVE, so the test above must
  // come first.
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  // Mask 6 is bits 1 and 2 of XCR0, and both must be set. BMI is required as well because the AVX2
  // file is compiled with it enabled.
  if ((low & 6) != 6 || !__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_AVX2) ||
      !(b & bit_BMI))
    return VectorPath::sse2;
  return VectorPath::avx2;
}
#elif defined(__aarch64__)
VectorPath widest() { return VectorPath::neon; }
#elif defined(__arm__) && defined(__ARM_FP)
VectorPath widest() {
  constexpr unsigned long hwcapNeon = 1 << 12;
  return getauxval(AT_HWCAP) & hwcapNeon ? VectorPath::neon : VectorPath::plain;
}
#else
VectorPath widest() { return VectorPath::plain; }
#endif

// 0 until a filter first asks, then the path plus one. Relaxed: every thread that asks finds the
// same answer.
unsigned char chosen = 0;

} // namespace

VectorPath vectorPath() {
  unsigned char path = __atomic_load_n(&chosen, __ATOMIC_RELAXED);
  if (path == 0) {
    // Storing the path plus one keeps plain, whose value is 0, distinct from "not chosen yet".
    path = static_cast<unsigned char>(static_cast<unsigned char>(widest()) + 1);
    __atomic_store_n(&chosen, path, __ATOMIC_RELAXED);
  }
  return static_cast<VectorPath>(path - 1);
}

bool vectorPathRuns(VectorPath path) {
  // Asks the processor rather than vectorPath, so an earlier useVectorPath does not change the
  // answer.
  const VectorPath best = widest();
  return path == VectorPath::plain || path == best ||
         (path == VectorPath::sse2 && best == VectorPath::avx2);
}

void useVectorPath(VectorPath path) {
  __atomic_store_n(&chosen, static_cast<unsigned char>(static_cast<unsigned char>(path) + 1),
                   __ATOMIC_RELAXED);
}

// Each call goes to the loop of the path in use: a switch over direct calls, so that no pointer
// to code is kept in writable memory.
#if defined(__x86_64__)
#define EMOJI_VECTOR_CASES(call, ...)                                                              \
  case VectorPath::avx2:                                                                           \
    return avx2::call(__VA_ARGS__);                                                                \
  case VectorPath::sse2:                                                                           \
    return vectorLoops::call<Sse2>(__VA_ARGS__);
#elif defined(EMOJI_HAS_NEON_PATH)
#define EMOJI_VECTOR_CASES(call, ...)                                                              \
  case VectorPath::neon:                                                                           \
    return neon::call(__VA_ARGS__);
#else
#define EMOJI_VECTOR_CASES(call, ...)
#endif
#define EMOJI_VECTOR_CALL(call, ...)                                                               \
  switch (vectorPath()) {                                                                          \
    EMOJI_VECTOR_CASES(call, __VA_ARGS__)                                                          \
  default:                                                                                         \
    return vectorLoops::call<Plain>(__VA_ARGS__);                                                  \
  }

std::size_t keyOpenings(const char *p, std::size_t size, std::uint16_t *at,
                        std::uint64_t *colons){EMOJI_VECTOR_CALL(keyOpenings, p, size, at, colons)}

std::size_t copyColonFree(const char *p, std::size_t size, char *to) {
  switch (vectorPath()) {
    // Each case returns, so only the plain path gets past the switch.
    EMOJI_VECTOR_CASES(copyColonFree, p, size, to)
  default:
    break;
  }
  // Plain code finds the colon first, through the library, which keeps it small.
  const void *colon = std::memchr(p, ':', size);
  // Rounds down to the start of the colon's block, or up to whole blocks when there is none: a
  // colon at 130 gives 128, and size 100 without one also gives 128.
  const std::size_t blocks =
      colon ? static_cast<std::size_t>(static_cast<const char *>(colon) - p) / 64 * 64
            : (size + 63) / 64 * 64;
  copyBlocks(to, p, blocks);
  return blocks;
}

void copyBlocks(char *to, const char *p,
                std::size_t size){EMOJI_VECTOR_CALL(copyBlocks, to, p, size)}

std::size_t copyPlain(const char *p, std::size_t size, char *to) {
  EMOJI_VECTOR_CALL(copyPlain, p, size, to)
}
