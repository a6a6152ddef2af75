#pragma once

#include <cstddef>
#include <cstdint>

// The filters' skips over text that holds nothing to replace, a vector at a time: 32 bytes with
// AVX2 where the processor has it, 16 with SSE2 (every x86-64) or NEON (arm64, and 32-bit ARM
// where the kernel reports it), 8 in plain integer code elsewhere. The path is chosen when a
// filter first asks for one, so a lookup never pays for it. Every path gives the same results.

enum class VectorPath : unsigned char { plain, sse2, avx2, neon };

// The path in use: the widest this processor runs, unless useVectorPath chose another.
VectorPath vectorPath();
// Whether this processor runs the path.
bool vectorPathRuns(VectorPath path);
// Makes the filters use the path from now on (tests compare each path with the plain one); the
// path must run here.
void useVectorPath(VectorPath path);

// Where a key may open in [p, p + size), size a multiple of 64 and at most 65536: the offsets of
// the colons there that a byte above the space follows (printable ASCII other than the space, as
// every byte of a key is), written to `at` in order, their count returned; up to openingSlack
// entries past them may be written. And every colon of [p, p + size + 64) as a bit, byte 64w + i at
// bit i of colons[w]. Reads up to p + size + 65.
inline constexpr std::size_t openingSlack = 4;
std::size_t keyOpenings(const char *p, std::size_t size, std::uint16_t *at, std::uint64_t *colons);

// Copies the 64-byte blocks that start in [p, p + size) to `to`, up to the first that holds a
// colon, and returns where that one starts (or where the blocks end when none does).
std::size_t copyColonFree(const char *p, std::size_t size, char *to);

// Copies [p, p + size) to `to`, reading and writing up to 63 bytes past the end of each.
void copyBlocks(char *to, const char *p, std::size_t size);

// Copies bytes from p to `to`, a vector at a time, up to the first byte that may begin or continue
// an emoji (0xC2, 0xE2, 0xE3, 0xEF, 0xF0 or 0xF3: the lead bytes of every emoji and of every code
// point that joins one) and returns its offset; when the vectors that start before `size` hold
// none, it returns where they end. Reads and writes up to a vector past `size`.
std::size_t copyPlain(const char *p, std::size_t size, char *to);
