#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/datafile.h"

// The layout of a language data file, shared by the build-time compiler (lang/compile.cpp) and the
// loader (lang/language.h). It starts with the header of every data file (datafile/datafile.h),
// whose name is the CLDR locale the file is of ("de", "zh_Hant"). Every integer is little-endian.
//
//   header      the common fields; word count, section offsets
//   name sizes  one byte per name: emojiCount names, then the five skin tone modifiers' (0: none)
//   name starts u32 per 8 names: where that name's text starts in the name text
//   word starts u32 per 16 words: where that word's record starts in the word records
//   name text   the names, one after another, with no separator
//   words       per word, in ascending byte order of the folded word: its size (a byte), its
//               bytes, the size of its postings (a varint), its postings
//   padding     zero bytes, at least namePadding, to a multiple of 8
//
// A posting is a varint of (gap << 2 | first << 1 | inName): the emoji at the previous posting's
// position plus 1 plus gap (the first one's gap counts from 0); whether the word means this emoji
// first (lang/compile.cpp: meantFirst), as a key named by the query does; and whether the word is
// in the emoji's name or only in its keywords.

namespace lang::format {

using datafile::checksum, datafile::checksumAt, datafile::emojiCountAt, datafile::headerSize,
    datafile::maxSize, datafile::read32, datafile::read64, datafile::sizeAt, datafile::versionAt,
    datafile::write32;

inline constexpr datafile::Kind kind = {{'E', 'M', 'O', 'J', 'I', 'L', 'N', 'G'}, 2, ".lang"};
inline constexpr std::size_t toneNames = 5;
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
};

} // namespace lang::format
