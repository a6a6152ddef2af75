#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The tool's data files in share/emoji/ (the languages, lang/format.h; the shortcode sets,
// codemap/setformat.h): made at build time, read at run time as untrusted input. Every kind
// starts with the same header, every integer little-endian:
//
//   0   magic, 8 bytes: the kind's
//   8   version (u32), the kind's
//   12  the file's size (u32): a multiple of 8
//   16  the catalogue's emoji count (u32): a file made for another catalogue is refused
//   24  checksum (u64): the sum, modulo 2^64, of the file's 8-byte words read with the checksum's
//       own word as zero. It catches damage, while the bounds checks at every use stop a file made
//       to pass it from reading outside itself.
//   56  the file's own name ("de", "github"), padded with zero bytes to nameRoom: a file copied
//       under another's name is refused
//   72  the kind's own sections; its fields in the header are at 20 and from 32 to 55.

namespace datafile {

// No data file is larger: anything bigger is no file of ours.
inline constexpr std::size_t maxSize = 4 << 20;
// The room for the name in the header; a longer name has no file.
inline constexpr std::size_t nameRoom = 16;

enum Field : std::size_t {
  versionAt = 8,
  sizeAt = 12,
  emojiCountAt = 16,
  checksumAt = 24,
  nameAt = 56,
  headerSize = nameAt + nameRoom,
};

// What tells one kind of file from another.
struct Kind {
  char magic[8];
  std::uint32_t version;
  char extension[8]; // ".lang", in the struct: no pointer for the start-up to relocate
};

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

// The checksum of `size` bytes (a multiple of 8), its own field read as zero. Eight sums at once,
// since it reads the whole file on every start that needs one: a few instructions per 64 bytes.
inline std::uint64_t checksum(const unsigned char *data, std::size_t size) {
  std::uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
  std::size_t at = 0;
  for (; at + 64 <= size; at += 64) {
    a += read64(data + at), b += read64(data + at + 8), c += read64(data + at + 16);
    d += read64(data + at + 24), e += read64(data + at + 32), f += read64(data + at + 40);
    g += read64(data + at + 48), h += read64(data + at + 56);
  }
  for (; at < size; at += 8)
    a += read64(data + at);
  return a + b + c + d + e + f + g + h - read64(data + checksumAt);
}

// Writes the size and the checksum into a file image made at build time, `size` a multiple of 8.
void seal(unsigned char *data, std::size_t size);

// Whether `size` bytes at `data` pass the header's checks as a file of `kind` named `name`: the
// size (at least the header's, at most maxSize, a multiple of 8, as recorded), the magic, the
// version, the emoji count, the checksum and the name. The kind's own sections are its to check.
bool checked(const unsigned char *data, std::size_t size, const Kind &kind, std::string_view name);

// A data file's image, in memory of its own.
struct File {
  const unsigned char *data = nullptr;
  std::size_t size = 0;
};

// Opens the data file NAME + kind.extension from the executable's share/emoji/
// (`<dir of /proc/self/exe>/../share/emoji/`, then, for a build tree, the executable's own
// share/emoji/), or from `dir` where given, and reads it whole into memory of its own: never
// waiting (a FIFO or a device in its place is refused), a regular file only, at most maxSize
// bytes. A copy, not a mapping: a file rewritten in place while mapped would end the process
// (SIGBUS) where it shrank, while a copy, once checked, stays as it was checked. False when no file
// opens and reads whole. The caller checks it: checked() and its kind's own checks.
bool open(const Kind &kind, std::string_view name, File &file, const char *dir = nullptr);

// Reads the regular file at `path` whole into memory of its own, as open() does: never waiting,
// not at all where it is empty, no regular file or larger than `room` bytes. False where it was not
// read whole.
bool readFile(const char *path, std::size_t room, File &file);

// `size` bytes of zeroed memory of the process's own, from the system (mapped at once where
// `populate`), or null where there is none. munmap gives it back.
void *zeroed(std::size_t size, bool populate = false);

// Gives back the memory of a file that open() or readFile() read.
void close(File &file);

} // namespace datafile
