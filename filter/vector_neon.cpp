// The NEON path: every arm64 has it; 32-bit ARM only where the kernel reports it, so there this
// file alone is compiled for it.
#include "vector_paths.h"

#if defined(EMOJI_HAS_NEON_PATH)
#include <bit>
#include <cstddef>
#include <cstdint>

#include <arm_neon.h>

#if defined(__arm__)
#pragma GCC push_options
#pragma GCC target("fpu=neon")
#endif

#include "vector_loops.h"

namespace {

// A vector's marks are four bits a byte, narrowed from the compare, and one of them kept.
struct Neon {
  static constexpr std::size_t width = 16;
  using V = uint8x16_t;
  using Marks = std::uint64_t;
  static V load(const char *p) { return vld1q_u8(reinterpret_cast<const std::uint8_t *>(p)); }
  static void store(char *p, V v) { vst1q_u8(reinterpret_cast<std::uint8_t *>(p), v); }
  static Marks marks(V flags) {
    const uint8x8_t narrow = vshrn_n_u16(vreinterpretq_u16_u8(flags), 4);
    return vget_lane_u64(vreinterpret_u64_u8(narrow), 0) & 0x8888888888888888u;
  }
  static V same(V v, unsigned char c) { return vceqq_u8(v, vdupq_n_u8(c)); }
  static Marks equal(V v, unsigned char c) { return marks(same(v, c)); }
  static Marks notAscii(V v) { return marks(vcgeq_u8(v, vdupq_n_u8(0x80))); }
  // Sixteen marks, one a nibble, as sixteen bits.
  static std::uint64_t bits(Marks m) {
    m = m >> 3 & 0x1111111111111111u;
    m = (m | m >> 3) & 0x0303030303030303u;
    m = (m | m >> 6) & 0x000F000F000F000Fu;
    m = (m | m >> 12) & 0x000000FF000000FFu;
    return (m | m >> 24) & 0xFFFFu;
  }
  static Marks emojiLeads(V v) {
    return marks(vorrq_u8(
        vorrq_u8(vorrq_u8(same(v, 0xC2), same(v, 0xE2)), vorrq_u8(same(v, 0xE3), same(v, 0xEF))),
        vorrq_u8(same(v, 0xF0), same(v, 0xF3))));
  }
  static std::size_t first(Marks m) { return static_cast<std::size_t>(std::countr_zero(m)) / 4; }
  static Marks next(Marks m) { return m & (m - 1); }
};

} // namespace

namespace neon {
std::size_t keyOpenings(const char *p, std::size_t size, std::uint16_t *at, std::uint64_t *colons) {
  return vectorLoops::keyOpenings<Neon>(p, size, at, colons);
}
std::size_t copyColonFree(const char *p, std::size_t size, char *to) {
  return vectorLoops::copyColonFree<Neon>(p, size, to);
}
void copyBlocks(char *to, const char *p, std::size_t size) {
  vectorLoops::copyBlocks<Neon>(to, p, size);
}
std::size_t copyPlain(const char *p, std::size_t size, char *to) {
  return vectorLoops::copyPlain<Neon>(p, size, to);
}
} // namespace neon

#if defined(__arm__)
#pragma GCC pop_options
#endif
#endif
