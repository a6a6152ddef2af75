#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// UTF-8, in one place for every room. Well-formed UTF-8 is as Unicode defines it (Table 3-7): no
// overlong form, no surrogate, nothing past U+10FFFF. A byte "begins no well-formed sequence"
// where the bytes from it on are no such sequence: a byte 80..BF, C0, C1 or F5..FF; a lead byte
// whose next byte is out of the range its lead allows (E0 80 is overlong, ED A0 a surrogate, F4 90
// past U+10FFFF); or one cut short by a byte that cannot continue it.
//
// The strict decoder (sequenceAt, decode, pointAt, characterSize) says where such a byte is, and
// each caller chooses what becomes of it; the lax decoder (decodeLax), for display, makes each
// such byte a character of its own. The encoder writes any code point up to U+10FFFF.

namespace utf8 {

// The most bytes a code point takes.
inline constexpr std::size_t maxSize = 4;

// The sequence at [p, end), p < end: its size when it is complete, 0 when the byte at p begins no
// well-formed sequence, -1 when [p, end) begins one and ends too early to tell.
// Inline everywhere, also in code built for size: the names' checks and the filters' state
// machine take it a character at a time.
[[gnu::always_inline]] constexpr int sequenceAt(const unsigned char *p, const unsigned char *end) {
  const unsigned char lead = p[0];
  if (lead < 0x80)
    return 1;
  int size = 0;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;
  }
  for (int i = 1; i < size; ++i, low = 0x80, high = 0xBF) {
    if (p + i == end)
      return -1;
    if (p[i] < low || p[i] > high)
      return 0;
  }
  return size;
}

// The size of the sequence that the lead byte `lead` begins, in text known to be well-formed (the
// catalogue's own): 1 to 4, from the lead byte alone.
constexpr std::size_t sizeOfLead(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point of the sequence of `size` bytes at p, as sequenceAt found it.
constexpr char32_t decode(const unsigned char *p, int size) {
  if (size == 1)
    return p[0];
  char32_t c = p[0] & (0x7F >> size);
  for (int i = 1; i < size; ++i)
    c = c << 6 | (p[i] & 0x3F);
  return c;
}

// Writes c, a code point up to U+10FFFF, to out; returns its size, 1 to 4.
constexpr std::size_t encode(char32_t c, char *out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const std::size_t size = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  for (std::size_t i = size - 1; i > 0; --i, c >>= 6)
    out[i] = static_cast<char>(0x80 | (c & 0x3F));
  out[0] = static_cast<char>((0xF00 >> size) | c);
  return size;
}

// A code point and the bytes it took; size 0: none.
struct Point {
  char32_t c;
  std::size_t size;
};

// The well-formed sequence of 2 to 4 bytes at p and its code point, as sequenceAt would find it
// where p is not ASCII, decided from one word: p must be readable for 4 bytes. Emoji are mostly
// four bytes, so that form is tried first. Size 0 where the byte at p begins none of 2 to 4 bytes.
// Out of line: inlined at each of the bulk filter's calls, it would take more room than the
// executable has.
[[gnu::noinline]] inline Point pointAt(const unsigned char *p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  if ((w & 0xC0C0C0F8u) == 0x808080F0u) {
    const char32_t c =
        (w & 0x07) << 18 | (w >> 8 & 0x3F) << 12 | (w >> 16 & 0x3F) << 6 | (w >> 24 & 0x3F);
    return {c, c >= 0x10000 && c <= 0x10FFFF ? 4u : 0u};
  }
  if ((w & 0xC0C0F0u) == 0x8080E0u) {
    const char32_t c = (w & 0x0F) << 12 | (w >> 8 & 0x3F) << 6 | (w >> 16 & 0x3F);
    return {c, c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? 3u : 0u};
  }
  if ((w & 0xC0E0u) == 0x80C0u) {
    const char32_t c = (w & 0x1F) << 6 | (w >> 8 & 0x3F);
    return {c, c >= 0x80 ? 2u : 0u};
  }
  return {0, 0};
}

// The code point that starts `text` (not empty) and in `size` the bytes it takes, leniently, for
// display: a well-formed sequence is its code point; a byte that begins none, and so each byte of
// a sequence that the text's end cuts short, is one character by itself, U+FFFD REPLACEMENT
// CHARACTER, one byte long, as a terminal shows it. So C0 80 is two U+FFFD, not U+0000; ED A0 80
// three, not U+D800; F8 88 80 80 four, not U+8000; E2 82 followed by "A" two, then "A". Every
// byte of a text is thus in exactly one character.
inline constexpr char32_t replacement = 0xFFFD;
char32_t decodeLax(std::string_view text, std::size_t &size);

} // namespace utf8

// UTF-8 as what reaches a terminal: which bytes form characters, and which characters may be
// printed.

// The size of the well-formed UTF-8 character that starts `text` (1 to 4 bytes), or 0 where none
// does (text is empty, or starts with a byte that begins no well-formed sequence).
std::size_t characterSize(std::string_view text);

// Whether `text` is well-formed UTF-8 holding no control character: C0 (U+0000 to U+001F), DEL
// (U+007F) or C1 (U+0080 to U+009F). Such text cannot move the cursor, change the terminal's
// state or start a control sequence.
bool printable(std::string_view text);

// How many bytes of a value given by the user an error line shows, at most.
inline constexpr std::size_t shownRoom = 128;

// A value given by the user (an argument, a variable), as a line on standard error may show it:
// written to `out`, every control character (as printable() says) as one "?", every byte that is
// part of no well-formed character as one "?", and cut before the first character that would pass
// shownRoom bytes, so that a character is never split. The line stays one line, and the value
// cannot steer the terminal.
std::string_view shown(std::string_view value, char (&out)[shownRoom]);
