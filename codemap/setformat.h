#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/datafile.h"

// The layout of a shortcode set's data file, SET.codes, shared by the build-time compiler
// (codemap/compile.cpp) and the loader (codemap/sets.h). It starts with the header of every data
// file (datafile/datafile.h), whose name is the set's ("github"). Every integer is little-endian.
//
//   header    the common fields; the name count, section offsets
//   entries   one per name, in ascending byte order of the name, entrySize bytes each: where its
//             text starts in the name text (the low 24 bits of a u32) and its flags (the top 8:
//             shadowed, where a set before it in the order of sets::setName has the name too), its
//             size (u8), its tones (u8: the first in the low four bits, the second above, 0 for
//             none) and its emoji, a position in the catalogue (u16)
//   by emoji  the entries' positions (u16), ordered by emoji, then tones, then the set's own order
//             of names for that emoji: so an emoji's names are one run, its first name first
//   names     the name text, each name once, with no separator
//   padding   zero bytes, at least namesPadding, to a multiple of 8

namespace sets::format {

inline constexpr datafile::Kind kind = {{'E', 'M', 'O', 'J', 'I', 'C', 'D', 'S'}, 1, ".codes"};
inline constexpr std::size_t entrySize = 8;
inline constexpr std::uint32_t shadowed = 1u << 24;
// Bytes after the name text, so that a name can be read in whole words and blocks.
inline constexpr std::size_t namesPadding = 16;

// The header's own fields, as byte offsets.
enum Field : std::size_t {
  nameCountAt = 20,
  entriesAt = 32,
  orderAt = 36, // the by-emoji section
  namesAt = 40,
  namesEndAt = 44,
  // How many of its names are not shadowed: so how many the set adds to the sets before it.
  newNamesAt = 48,
};

} // namespace sets::format
