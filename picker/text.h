#pragma once

#include <cstddef>
#include <string_view>

// What the picker's frames need of text beside its code points (text/utf8.h): the columns they
// take.

// The columns a code point takes on a terminal: 2 where EastAsianWidth.txt 17.0 says wide (W) or
// fullwidth (F), or for an emoji new in 18.0 (Emoji_Presentation, and not in that file); 0 for
// what joins or modifies an emoji unseen: U+200D ZERO WIDTH JOINER, U+20E3 COMBINING ENCLOSING
// KEYCAP, the variation selectors U+FE00 to U+FE0F and the tags U+E0020 to U+E007F; 1 for any
// other. An emoji sequence thus takes what a terminal that draws each code point apart gives it
// (xterm, tmux with a tone or two).
std::size_t columns(char32_t c);

// The columns of all of `text`, its code points as utf8::decodeLax reads them.
std::size_t columns(std::string_view text);

// Writes n in decimal at `at`, and gives the end.
char *putDecimal(char *at, std::size_t n);
