#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/datafile.h"

// The layout of a language data file, shared by the build-time compiler (lang/compile.cpp) and the
// loader (lang/language.h). It starts with the header of every data file (datafile/datafile.h),
// whose name is the CLDR locale the file is of ("de", "zh_Hant"). Every integer is little-endian.
//
//   header      the common fields; word count, section offsets; after the common header, the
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
// first (meantFirst), as a key named by the query does; and how the emoji has the word (Has).

namespace lang::format {

using datafile::checksum, datafile::checksumAt, datafile::emojiCountAt, datafile::maxSize,
    datafile::read32, datafile::read64, datafile::sizeAt, datafile::versionAt, datafile::write32;

inline constexpr datafile::Kind kind = {{'E', 'M', 'O', 'J', 'I', 'L', 'N', 'G'}, 3, ".lang"};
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
inline constexpr std::size_t localeAt = datafile::nameAt, localeRoom = datafile::nameRoom;

// The header's own fields, as byte offsets.
enum Field : std::size_t {
  wordCountAt = 20,
  nameSizesAt = 32,
  nameStartsAt = 36,
  wordStartsAt = 40,
  nameTextAt = 44,
  wordsAt = 48,
  wordsEndAt = 52,
  endingsAt = datafile::headerSize,
  endingsEndAt = endingsAt + 4,
  headerSize = endingsEndAt + 4,
};

inline std::uint32_t read16(const unsigned char *at) { return at[0] | at[1] << 8; }

} // namespace lang::format
