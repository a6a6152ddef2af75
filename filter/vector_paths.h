#pragma once

// The loops of vector.h as each path's own file compiles them, for its instructions.

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
namespace avx2 {
std::size_t keyOpenings(const char *p, std::size_t size, std::uint16_t *at, std::uint64_t *colons);
std::size_t copyColonFree(const char *p, std::size_t size, char *to);
void copyBlocks(char *to, const char *p, std::size_t size);
std::size_t copyPlain(const char *p, std::size_t size, char *to);
} // namespace avx2
#endif

#if defined(__aarch64__) || (defined(__arm__) && defined(__ARM_FP))
#define EMOJI_HAS_NEON_PATH 1
namespace neon {
std::size_t keyOpenings(const char *p, std::size_t size, std::uint16_t *at, std::uint64_t *colons);
std::size_t copyColonFree(const char *p, std::size_t size, char *to);
void copyBlocks(char *to, const char *p, std::size_t size);
std::size_t copyPlain(const char *p, std::size_t size, char *to);
} // namespace neon
#endif
