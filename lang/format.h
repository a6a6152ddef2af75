#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The layout of a language data file, shared by the build-time compiler (lang/compile.cpp) and the
// loader (lang/language.h). Every integer is little-endian.
//
//   header      magic, version, file size, emoji count, word count, checksum, section offsets,
//               the CLDR locale the file is of ("de", "zh_Hant"), padded with zero bytes, and the
//               offsets of the endings
//   name sizes  one byte per name (0: none): emojiCount names, then the five skin tone modifiers',
//               then the catalogue's groupCount groups', then the picker's labels (Label)
//   name starts u32 per 8 names: where that name's text starts in the name text
//   word starts u32 per 16 words: where that word's record starts in the word records
//   name text   the names, one after another, with no separator
//   words       per word, in ascending byte order of the folded word: its size (a byte), its
//               bytes, the size of its postings (a varint), its postings
//   endings     the endings of the language's inflections (Snowball's; empty for most languages),
//               folded, in ascending byte order: their count (16 bits), the offset of each from
//               the section's start (16 bits), then per ending its size (a byte, 1 to maxEnding)
//               and its bytes
//   padding     zero bytes, at least namePadding, to a multiple of 8
//
// A posting is a varint of (gap << 5 | tie << 3 | first << 2 | has): the emoji at the previous
// posting's position plus 1 plus gap (the first one's gap counts from 0); how English ranks this
// emoji among the word's (lang/compile.cpp: ties), 0 to maxTie; whether the word means this emoji
// first (meantFirst), as a key named by the query does; and how the emoji has the word (Has). The
// checksum is the sum, modulo 2^64, of the file's
// 8-byte words read with the checksum's own word as zero: it catches damage, while the bounds
// checks at every use stop a file made to pass it from reading outside itself.

namespace lang::format {

inline constexpr char magic[8] = {'E', 'M', 'O', 'J', 'I', 'L', 'N', 'G'};
inline constexpr std::uint32_t version = 3;
inline constexpr std::size_t toneNames = 5;
// The picker's own words, after the groups' names.
enum Label : std::size_t { recentLabel, noneLabel, favouritesLabel, labelNames };
// How an emoji has a word of the language, closest first: as its whole name (or as a word of the
// project's own, lang/words/); in a name of up to three words; in its keywords (or a phrase of
// the project's); in a longer name.
enum Has : std::uint8_t { wholeName, shortName, keyword, longName };
inline constexpr unsigned maxTie = 3;
// No ending is longer than this, in bytes.
inline constexpr std::size_t maxEnding = 16;
inline constexpr std::size_t nameBlock = 8, wordBlock = 16;
// Bytes after the name text that any file has, so that a name can be copied in 32-byte pieces.
inline constexpr std::size_t namePadding = 32;
// No data file is larger: anything bigger is no file of ours.
inline constexpr std::size_t maxSize = 4 << 20;
// The room for the locale's name in the header; a longer name has no file.
inline constexpr std::size_t localeRoom = 16;

// The header's fields, as byte offsets.
enum Field : std::size_t {
  versionAt = 8,
  sizeAt = 12,
  emojiCountAt = 16,
  wordCountAt = 20,
  checksumAt = 24,
  nameSizesAt = 32,
  nameStartsAt = 36,
  wordStartsAt = 40,
  nameTextAt = 44,
  wordsAt = 48,
  wordsEndAt = 52,
  localeAt = 56,
  endingsAt = localeAt + localeRoom,
  endingsEndAt = endingsAt + 4,
  headerSize = endingsEndAt + 4,
};

inline std::uint32_t read16(const unsigned char *at) { return at[0] | at[1] << 8; }

inline std::uint32_t read32(const unsigned char *at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

inline void write32(unsigned char *at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<unsigned char>(value >> 8 * i);
}

inline std::uint64_t read64(const unsigned char *at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

// The checksum of `size` bytes (a multiple of 8), its own field read as zero, since it reads the
// whole file on every start in a language: in a file aligned to 16 bytes (as the loader's copy
// is), sixteen bytes an instruction where the target has vector registers, four sums at once.
inline std::uint64_t checksum(const unsigned char *data, std::size_t size) {
  std::uint64_t total = 0;
  std::size_t at = 0;
  if (std::endian::native == std::endian::little &&
      reinterpret_cast<std::uintptr_t>(data) % 16 == 0) {
    typedef std::uint64_t Lanes __attribute__((vector_size(16), may_alias));
    const auto *lanes = static_cast<const Lanes *>(__builtin_assume_aligned(data, 16));
    Lanes a{}, b{}, c{}, d{};
    for (; at + 64 <= size; at += 64, lanes += 4) {
      a += lanes[0];
      b += lanes[1];
      c += lanes[2];
      d += lanes[3];
    }
    a += b + c + d;
    total = a[0] + a[1];
  }
  for (; at < size; at += 8)
    total += read64(data + at);
  return total - read64(data + checksumAt);
}

} // namespace lang::format
