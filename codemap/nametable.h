#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codes.h"
#include "datafile/datafile.h"
#include "hash.h"

// Every name that -emojize reads, in one flat table built at its first use: the aliases, the
// chosen sets and then every other set in the order of sets::setName, each name once with the
// meaning that this precedence gives it (codes.h: lookUpAnywhere, the aliases before it). A lookup
// hashes the name, reads one slot (4 bytes: where the name's record is, a byte of its hash) and,
// where the slot's byte agrees, the record: the name's meaning and the name itself, compared with
// the key. Two loads, the second known from the first, which a loop over many keys can issue
// ahead; the slots small, so that those of the names most used lie in few lines of the cache.

// A slot: the record's place in the text, in units of 8 bytes, above a byte of the name's hash
// that its position does not hold (never 0); 0 for an empty slot.
using NameSlot = std::uint32_t;
// A record, at a multiple of 8 bytes of the text: the meaning, then the name with the colon after
// it, followed by zero bytes to the next multiple of 8, at least 16 bytes for the name:
// "smile:\0\0\0\0\0\0\0\0\0\0".
struct NameRecord {
  std::uint16_t
      emoji;          // noEmoji: the name is classic's, of no emoji (:octocat:), and stays as typed
  std::uint8_t tones; // the first tone (low 4 bits) and the second, 0 for none
  // The emoji's sequence, where buildNameTable placed it (0 for noEmoji): its size, and where it
  // starts from emojiSequence(0)'s start.
  std::uint8_t sequenceSize;
  std::int32_t sequenceAt;
  const char *name() const { return reinterpret_cast<const char *>(this) + sizeof(NameRecord); }
};
static_assert(sizeof(NameRecord) == 8);

struct NameTable {
  const NameSlot *slots = nullptr;
  std::size_t mask = 0;       // slots - 1: a power of two of them, at most 5/8 full
  const char *text = nullptr; // the records
};

// How far past its end a name in colons is read in a lookup.
inline constexpr std::size_t nameTablePadding = 16;

// The table of the default choice (classic, no alias) is made at build time from the sets' data
// (codemap/compile.cpp) and installed beside them as a data file of its own, all.names, which a run
// reads where it opens and passes its checks, rather than building the table: it starts with the
// header of every data file (datafile/datafile.h), then the slots, then the text and, after it,
// maxKeySize + nameTablePadding zero bytes or more. Every slot is checked as the file is read.
namespace nametable::format {
inline constexpr datafile::Kind kind = {{'E', 'M', 'O', 'J', 'I', 'N', 'A', 'M'}, 4, ".names"};
inline constexpr char fileName[] = "all";
enum Field : std::size_t { slotCountAt = 20, slotsField = 32, textField = 36, textEndField = 40 };
} // namespace nametable::format

// What a table for `codes` over the sets' data `data` (indexed by sets::Id; null where a set has
// none, classic's unused) needs: its slots, and its text's bytes.
struct NameTableSize {
  std::size_t slots, text;
};
NameTableSize nameTableSize(const Codes &codes, const sets::Set *const data[sets::setCount]);
// Builds that table into zeroed memory of those sizes; gives the text's bytes used.
std::size_t buildNameTable(const Codes &codes, const sets::Set *const data[sets::setCount],
                           NameSlot *slots, std::size_t slotCount, char *text,
                           std::size_t textSize);
// A table being built in zeroed memory, its text at a multiple of 8 bytes: of names and their
// meanings, or of other texts that hold no colon (-demojize's emoji) and a number of 24 bits in
// `emoji` and `tones`.
struct NameTableBuilder {
  NameSlot *slots;
  std::size_t mask; // slots - 1, a power of two
  char *text;
  std::size_t textSize, used = 0, filled = 0;
  // Adds `size` bytes at `name` with their value, unless the table has them already (which then
  // keep theirs), or is as full as it may be.
  void add(const char *name, std::size_t size, std::uint16_t emoji, std::uint8_t tones);
};
// The text's bytes that a table of `count` texts of `bytes` bytes in all may take.
std::size_t nameTableText(std::size_t count, std::size_t bytes);

// Takes a memory image of all.names as the table, or fails its checks: false.
bool madeNameTable(const unsigned char *data, std::size_t size, NameTable &table);

// A table built at run time for some codes, and kept: its memory, one zeroed block, and what
// it was built for.
struct BuiltTable {
  NameTable table;
  bool made = false;
  std::uint8_t chosen[sets::setCount] = {};
  std::size_t count = 0;
  const aliases::Alias *aliases = nullptr;
  std::size_t aliasCount = 0;
  void *memory = nullptr;
  std::size_t size = 0;
};
// Whether `built` was made for `codes` (their sets and aliases).
bool builtFor(const BuiltTable &built, const Codes &codes);
// Gives back the memory of `built` and makes it a table for `codes` that finds nothing, with
// `bytes` of zeroed memory (null where there is none; mapped at once where `populate`) for the
// caller to build it in.
void *rebuild(BuiltTable &built, const Codes &codes, std::size_t bytes, bool populate = true);

// The table for `codes`, built on the first call and then kept; a call for other codes builds
// theirs in its place. Not safe on two threads at once: a run that emojizes on several threads
// builds it before they start.
const NameTable &nameTable(const Codes &codes);

namespace nametable {

// The hash of a name and its colon, `size` bytes at p (1 or more, readable for 8 bytes and up to
// its end): its first 8 bytes, its last 8 and its size, in two multiplies, with no branch on the
// size. Names that share those are told apart as a probe goes on.
[[gnu::always_inline]] inline std::uint32_t hashOf(const char *p, std::size_t size) {
  // Masks rather than branches, which the sizes of a text would mispredict.
  const std::uint64_t shorter = -std::uint64_t{size < 8}, longer = -std::uint64_t{size > 8};
  const std::uint64_t first =
      hashing::wordAt(p) & ~std::uint64_t{0} >> (8 * ((8 - size) & shorter));
  const std::uint64_t last = hashing::wordAt(p + ((size - 8) & longer)) & longer;
  const std::uint64_t h = (first + size) * 0x9E3779B97F4A7C15u ^ last * 0xC2B2AE3D27D4EB4Fu;
  // A product's bit k holds only the bits below it: the top bits, which hold every byte, low.
  return static_cast<std::uint32_t>(h >> 32 ^ h >> 50);
}

// Whether the name in the text at t is the `size` bytes at p, a name and its colon: no name holds
// a colon before its end, so the first `size` bytes of a name tell it. Both are read in whole
// words, up to 7 bytes past `size`, which the text's padding and the callers' keys hold.
[[gnu::always_inline]] inline bool sameName(const char *t, const char *p, std::size_t size) {
  std::uint64_t differ = 0;
  for (std::size_t at = 0; at < size; at += 8)
    differ |= (hashing::wordAt(t + at) ^ hashing::wordAt(p + at)) & hashing::lowBytes(size - at);
  return differ == 0;
}

inline std::uint8_t checkOf(std::uint32_t h) { return static_cast<std::uint8_t>(h >> 24 | 1); }

} // namespace nametable

// The record of the key (":name:") whose name and closing colon are the `size` bytes at p (2 to
// maxKeySize - 1 of them, readable for nameTablePadding bytes past their end, no colon before the
// last), or null where the table has no such name.
const NameRecord *findNameOutOfLine(const NameTable &table, const char *p, std::size_t size);
