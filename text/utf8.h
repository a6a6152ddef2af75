#pragma once

#include <cstddef>
#include <string_view>

// UTF-8 as what reaches a terminal: which bytes form characters, and which characters may be
// printed. Well-formed UTF-8 is as Unicode defines it (Table 3-7): no overlong form, no surrogate,
// nothing past U+10FFFF.

// The size of the well-formed UTF-8 character that starts `text` (1 to 4 bytes), or 0 where none
// does (text is empty, or starts with a byte that begins no well-formed character).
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
