// The AVX2 path, compiled for AVX2 and BMI1 in this file only: the rest of the tool runs on every
// x86-64, and this code only where vectorPath found both.
#if defined(__x86_64__)
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi")
#endif

#include "vector_loops.h"
#include "vector_paths.h"

namespace {

// Being in an unnamed namespace, this type gives the loop templates instantiated over it internal
// linkage, so their AVX2 code cannot be merged with another file's.
struct Avx2 {
  static constexpr std::size_t width = 32;
  static constexpr bool bitEach = true; // a mark a bit
  using V = __m256i;
  using Marks = std::uint32_t;
  static V load(const char *p) { return _mm256_loadu_si256(reinterpret_cast<const V *>(p)); }
  static void store(char *p, V v) { _mm256_storeu_si256(reinterpret_cast<V *>(p), v); }
  // The 32 marks fill the whole int, and a mark on byte 31 makes it negative. Casting to unsigned
  // here keeps bitsOf from spreading that sign over the upper half of its 64-bit word.
  static Marks marks(V v) { return static_cast<Marks>(_mm256_movemask_epi8(v)); }
  static V same(V v, unsigned char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
  }
  static Marks equal(V v, unsigned char c) { return marks(same(v, c)); }
  static Marks notAscii(V v) { return marks(v); }
  static Marks aboveSpace(V v) { return marks(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(' '))); }
  static Marks bits(Marks m) { return m; }
  static Marks emojiLeads(V v) {
    return marks(_mm256_or_si256(_mm256_or_si256(_mm256_or_si256(same(v, 0xC2), same(v, 0xE2)),
                                                 _mm256_or_si256(same(v, 0xE3), same(v, 0xEF))),
                                 _mm256_or_si256(same(v, 0xF0), same(v, 0xF3))));
  }
  // Would give 32 for no marks, though copyPlain calls it only with some set.
  static std::size_t first(Marks m) { return static_cast<std::size_t>(std::countr_zero(m)); }
  static Marks next(Marks m) { return m & (m - 1); }
};

} // namespace

namespace avx2 {
std::size_t keyOpenings(const char *p, std::size_t size, std::uint16_t *at, std::uint64_t *colons) {
  return vectorLoops::keyOpenings<Avx2>(p, size, at, colons);
}
// A block is two vectors here, and both are loaded and tested before either is stored, so nothing
// of the block holding the colon is written.
std::size_t copyColonFree(const char *p, std::size_t size, char *to) {
  return vectorLoops::copyColonFree<Avx2>(p, size, to);
}
void copyBlocks(char *to, const char *p, std::size_t size) {
  vectorLoops::copyBlocks<Avx2>(to, p, size);
}
std::size_t copyPlain(const char *p, std::size_t size, char *to) {
  // At this width copyPlain first takes 128 bytes a step. When such a step meets a non-ASCII byte
  // it stops without advancing, and the single-vector loop goes over those bytes again to find the
  // exact offset.
  return vectorLoops::copyPlain<Avx2>(p, size, to);
}
} // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
